// A certificate store the voter's machine has broken: a failed token request
// says why and leaves the control able to go on once the store is sound.
#include <array>
#include <cstring>
#include <fstream>
#include <optional>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include "common/BallotBox.h"
#include "common/RecordingMessageBox.h"
#include "common/ServerEnvironment.h"
#include "common/TempDir.h"
#include "control/VotingX.h"
#include "crypto/toolkit/Certificate.h"
#include "integration/ChildProcess.h"
#include "server/ReferenceServer.h"

namespace ardenax {
namespace {

namespace fs = std::filesystem;

constexpr TextView Credentials = u"utilizador=eleitor1###senha=demo1";

// A small tmpfs over `folder` while the object lives.
class TmpfsMount {
public:
    TmpfsMount(const fs::path& folder, const std::string& options, unsigned long flags)
        : folder_(folder) {
        fs::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    ~TmpfsMount() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }

    bool mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

class StoreFaults : public ::testing::Test {
protected:
    StoreFaults()
        : control(
              std::make_unique<VotingX>(testing::serverEnvironment(server, dir.path(), boxes))) {}

    bool votes() {
        return control->obtainToken(Text(Credentials)).size() == 32 &&
               control->setChoice(u"BOT_Presidente", u"Presidente", u"Rita Fonseca") == u"OK" &&
               control->setPINHash(u"1234").toText().size() == 28 &&
               control->getConfirmationText().starts_with(u"Tem a certeza");
    }

    testing::TempDir dir;
    fs::path stores = dir.path() / "stores";
    std::shared_ptr<testing::RecordingMessageBox> boxes =
        std::make_shared<testing::RecordingMessageBox>();
    server::ReferenceServer server{{.database = dir.path() / "election.db"}};
    std::unique_ptr<VotingX> control;
};

TEST_F(StoreFaults, UnwritableStoreGivesError57UntilItIsSound) {
    for (const auto& [options, flags, reason] :
         std::vector<std::tuple<std::string, unsigned long, std::string>>{
             {"size=64k", MS_RDONLY, "Read-only file system"},
             {"size=8k", 0UL, "No space left on device"}}) {
        std::optional<TmpfsMount> mount(std::in_place, stores, options, flags);
        if (!mount->mounted()) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
        }
        if (flags == 0) {
            std::ofstream filler(stores / "filler", std::ios::binary);
            const std::array<char, 1024> block{};
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            }
        }
        boxes->texts.clear();
        EXPECT_EQ(control->obtainToken(Text(Credentials)), u"ERROR57");
        ASSERT_EQ(boxes->texts.size(), 1U);
        EXPECT_TRUE(toUtf8(boxes->texts[0]).ends_with(reason)) << toUtf8(boxes->texts[0]);
        mount.reset();
        EXPECT_TRUE(votes()) << reason;
        EXPECT_EQ(control->resetState(), u"OK");
    }
}

TEST_F(StoreFaults, CorruptFilesAndMismatchedKeysAreSkipped) {
    fs::create_directories(stores / "REQUEST");
    std::ofstream(stores / "REQUEST" / "00000000000000000001.pem") << "not a certificate";
    const auto one = toolkit::Certificate::createSelfSigned(u"CN=ArdenaCert");
    const auto other = toolkit::Certificate::createSelfSigned(u"CN=ArdenaCert");
    const std::string mixed =
        one.storageForm().substr(0, one.storageForm().find("-----BEGIN PRIVATE KEY")) +
        other.storageForm().substr(other.storageForm().find("-----BEGIN PRIVATE KEY"));
    std::ofstream(stores / "REQUEST" / "00000000000000000002.pem") << mixed;
    EXPECT_TRUE(votes());
    EXPECT_TRUE(boxes->texts.empty());
}

// Two hosts, each voting for its own voter, at once on one store.
TEST_F(StoreFaults, TwoHostsVoteAtOnceOnOneStore) {
    std::vector<std::unique_ptr<testing::ChildProcess>> hosts;
    for (const std::string voter : {"1", "2"}) {
        hosts.push_back(std::make_unique<testing::ChildProcess>(
            ARDENAX_HOST_PROGRAM,
            std::vector<std::string>{"--jsonl", "--promotor-url", server.promotorUrl(), "--smv-url",
                                     server.smvUrl(), "--store-dir", stores.string(), "--ca-file",
                                     (dir.path() / "ca.pem").string()}));
        hosts.back()->write(
            std::string(R"({"id":1,"method":"obtainToken","args":["utilizador=eleitor)")
                .append(voter)
                .append("###senha=demo")
                .append(voter)
                .append(R"("]}
{"id":2,"method":"setChoice","args":["BOT_Referendo","R","Sim"]}
{"id":3,"method":"setPINHash","args":["1234"]}
{"id":4,"method":"getConfirmationText"}
)"));
    }
    for (const auto& host : hosts) {
        for (int reply = 0; reply < 3; ++reply) {
            host->readLine();
        }
        // {"id":4,"kind":"ok","receipt":"<43 characters>","result":...}
        const std::string reply = host->readLine().value_or("");
        const std::string receipt = reply.substr(31, 43);
        EXPECT_EQ(reply, R"({"id":4,"kind":"ok","receipt":")" + receipt +
                             R"(","result":"Tem a certeza que pretende votar da seguinte forma ?)"
                             R"(\r\n\r\nR\r\n\tSim\r\n"})");
        EXPECT_TRUE(server.store().boardIndexOf(receipt).has_value()) << receipt;
        host->closeInput();
        EXPECT_EQ(host->wait(), 0);
    }
    EXPECT_EQ(testing::countedVotes(server.store()).size(), 2U);
    EXPECT_EQ(server.store().boardSize(), 2U);
}

}  // namespace
}  // namespace ardenax
