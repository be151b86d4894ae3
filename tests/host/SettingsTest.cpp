#include <fstream>

#include <gtest/gtest.h>

#include "common/Failures.h"
#include "common/Settings.h"
#include "common/TempDir.h"

namespace ardenax::app {
namespace {

TEST(Settings, FlagsOverrideVariables) {
    Settings settings(Settings::Variables{{"ARDENAX_SMV_URL", "https://env/smv"},
                                          {"ARDENAX_PROMOTOR_URL", "https://env/p"},
                                          {"ARDENAX_TIMEOUT_S", "7"},
                                          {"ARDENAX_STORE_DIR", "/s"}});
    EXPECT_TRUE(settings.set("promotor-url", "https://flag/p"));
    EXPECT_TRUE(settings.set("connect-timeout-s", "3"));
    EXPECT_FALSE(settings.set("colour", "red"));
    const auto env = settings.environment(nullptr);
    EXPECT_EQ(env.promotorUrl, u"https://flag/p");
    EXPECT_EQ(env.smvUrl, u"https://env/smv");
    EXPECT_EQ(env.http.requestTimeout, std::chrono::seconds(7));
    EXPECT_EQ(env.http.connectTimeout, std::chrono::seconds(3));
    EXPECT_EQ(env.storeRoot, "/s");
}

TEST(Settings, TimeoutsAreWholeSecondsUpToADay) {
    Settings settings(Settings::Variables{});
    for (const char* bad : {"0", "-1", "1.5", "x", "", "86401", "9223372036854775807"}) {
        EXPECT_NE(testing::failureNumber([&] { settings.set("timeout-s", bad); }), 0) << bad;
    }
    const auto overADay = testing::failureOf([&] { settings.set("timeout-s", "86401"); });
    ASSERT_TRUE(overADay);
    EXPECT_EQ(overADay->description(),
              u"--timeout-s wants a whole number of seconds from 1 to 86400, not \"86401\"");
    EXPECT_TRUE(settings.set("timeout-s", "86400"));
    const Settings fromVariable(Settings::Variables{{"ARDENAX_CONNECT_TIMEOUT_S", "soon"}});
    const auto soon = testing::failureOf([&] { fromVariable.environment(nullptr); });
    ASSERT_TRUE(soon);
    EXPECT_EQ(soon->description(),
              u"ARDENAX_CONNECT_TIMEOUT_S wants a whole number of seconds "
              u"from 1 to 86400, not \"soon\"");
}

TEST(Settings, AGivenCaFileMustHoldACertificate) {
    const testing::TempDir dir;
    std::ofstream(dir.path() / "ca.pem") << "-----BEGIN CERTIFICATE-----\nMII=\n";
    std::ofstream(dir.path() / "key.pem") << "-----BEGIN PRIVATE KEY-----\n";
    const auto missing = (dir.path() / "missing.pem").string();
    const auto key = (dir.path() / "key.pem").string();
    for (const auto& [file, description] : std::vector<std::pair<std::string, std::string>>{
             {"", ""},
             {(dir.path() / "ca.pem").string(), ""},
             {missing, "the CA file " + missing + " cannot be read"},
             {key, "the CA file " + key + " holds no PEM certificate"}}) {
        Settings settings(Settings::Variables{{"ARDENAX_CA_FILE", file}});
        const auto failure = testing::failureOf([&] { settings.checkCaFile(); });
        EXPECT_EQ(failure ? toUtf8(failure->description()) : "", description);
    }
}

}  // namespace
}  // namespace ardenax::app
