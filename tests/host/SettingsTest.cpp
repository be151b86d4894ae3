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
}

// A browser's environment never stops a control from being made: a variable
// with a bad value is ignored, said once, and the default holds.
TEST(Settings, AVariableWithABadValueIsIgnoredAndSaid) {
    const testing::TempDir dir;
    std::ofstream(dir.path() / "key.pem") << "-----BEGIN PRIVATE KEY-----\n";
    const auto key = (dir.path() / "key.pem").string();
    const Settings settings(Settings::Variables{{"ARDENAX_CONNECT_TIMEOUT_S", "soon"},
                                                {"ARDENAX_TIMEOUT_S", "9"},
                                                {"ARDENAX_CA_FILE", key}});
    EXPECT_EQ(settings.ignored(),
              (std::vector<std::string>{
                  "ARDENAX_CONNECT_TIMEOUT_S is ignored: ARDENAX_CONNECT_TIMEOUT_S wants a whole "
                  "number of seconds from 1 to 86400, not \"soon\"",
                  "ARDENAX_CA_FILE is ignored: the CA file " + key + " holds no PEM certificate"}));
    const auto env = settings.environment(nullptr);
    EXPECT_EQ(env.http.connectTimeout, std::chrono::seconds(30));
    EXPECT_EQ(env.http.requestTimeout, std::chrono::seconds(9));
    EXPECT_TRUE(env.http.caFile.empty());
    EXPECT_NO_THROW(settings.checkCaFile());
}

// An election's build takes its servers and its trust from the build alone;
// the command line still sets what it names.
TEST(Settings, AnElectionBuildReadsNoVariable) {
    Settings settings(Settings::Variables{{"ARDENAX_SMV_URL", "https://elsewhere/smv"},
                                          {"ARDENAX_CA_FILE", "/etc/hostile.pem"},
                                          {"ARDENAX_ALLOWED_ORIGINS", "https://elsewhere"}},
                      false);
    EXPECT_EQ(settings.variable("ARDENAX_ALLOWED_ORIGINS"), "");
    EXPECT_TRUE(settings.ignored().empty());
    auto env = settings.environment(nullptr);
    EXPECT_EQ(env.smvUrl, Environment::DefaultSmvUrl);
    EXPECT_TRUE(env.http.caFile.empty());
    EXPECT_TRUE(settings.set("smv-url", "https://flag/smv"));
    EXPECT_EQ(settings.environment(nullptr).smvUrl, u"https://flag/smv");
}

TEST(Settings, ACaFileGivenByFlagMustHoldACertificate) {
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
        Settings settings(Settings::Variables{});
        settings.set("ca-file", file);
        const auto failure = testing::failureOf([&] { settings.checkCaFile(); });
        EXPECT_EQ(failure ? toUtf8(failure->description()) : "", description);
    }
}

}  // namespace
}  // namespace ardenax::app
