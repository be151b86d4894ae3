#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "ClientVote.h"
#include "common/Failures.h"
#include "common/FileContent.h"
#include "common/PostgresServer.h"
#include "common/TempDir.h"
#include "crypto/toolkit/Encoding.h"
#include "crypto/toolkit/PasswordHash.h"
#include "crypto/toolkit/Pki.h"
#include "server/ElectionDatabase.h"
#include "server/ElectionKey.h"
#include "server/PgConnection.h"
#include "server/PostgresElectionStore.h"
#include "server/Promotor.h"
#include "server/ReferenceServer.h"
#include "server/SealedVote.h"
#include "server/SqliteConnection.h"
#include "server/SqliteElectionStore.h"
#include "transport/HttpClient.h"

namespace ardenax::server {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::TempDir;

unsigned modeOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 0777;
}

// The store's behaviour, the same on each engine: the test's election is
// made in an SQLite file or in a PostgreSQL database of its own.
class ElectionStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    // An empty database of the test's engine.
    std::string freshDatabase() {
        if (GetParam() == "postgresql") {
            return testing::PostgresServer::shared().newDatabase();
        }
        return (dir_.path() / ("election-" + std::to_string(++files_) + ".db")).string();
    }
    void make(const ElectionSetup& setup = SqliteElectionStore::demoSetup()) {
        createElection(database_, setup, key_);
    }
    std::unique_ptr<ElectionStore> open() const { return openElectionStore(database_); }

    TempDir dir_;
    int files_ = 0;
    std::string database_ = freshDatabase();
    fs::path key_ = dir_.path() / "election-key.pem";
};

INSTANTIATE_TEST_SUITE_P(EachEngine, ElectionStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& engine) { return engine.param; });

// What only the SQLite file has: its permissions, its upgrades.
class SqliteElectionStoreTest : public ::testing::Test {
protected:
    TempDir dir_;
    fs::path file_ = dir_.path() / "election.db";
    fs::path key_ = dir_.path() / "election-key.pem";
};

// The database is for the servers, the key for the election's holders.
TEST_P(ElectionStoreTest, AnElectionIsMadeWithItsKeyApartAndReadBack) {
    make();
    EXPECT_EQ(modeOf(key_), 0600U);
    const auto store = open();
    const auto& election = store->election();
    EXPECT_EQ(election.id, "ARDENAX-DEMO");
    EXPECT_EQ(election.potency, "1");
    EXPECT_EQ(election.cards,
              (std::vector<BallotCard>{
                  {"Presidente", 1, {"Maria Pereira", "João Carvalho", "Rita Fonseca"}},
                  {"Assembleia", 3, {"Lista A", "Lista B", "Lista C", "Lista D"}},
                  {"Referendo", 1, {"Sim", "Não"}}}));
    EXPECT_FALSE(election.certificate->hasPrivateKey());
    EXPECT_EQ(readElectionKey(key_).der(), election.certificate->der());
    const auto voter = store->findVoter("eleitor3");
    ASSERT_TRUE(voter);
    EXPECT_EQ(voter->displayName, "Inês Moreira");
    EXPECT_TRUE(toolkit::PasswordHash::matches("demo3", voter->passwordHash));
    EXPECT_FALSE(toolkit::PasswordHash::matches("demo1", voter->passwordHash));
    EXPECT_FALSE(store->findVoter("Eleitor3"));

    // Making an election over either would throw a key away.
    const auto otherKey = dir_.path() / "other-key.pem";
    EXPECT_NE(testing::failureNumber(
                  [&] { createElection(database_, SqliteElectionStore::demoSetup(), otherKey); }),
              0);
    EXPECT_FALSE(fs::exists(otherKey));
    EXPECT_NE(testing::failureNumber(
                  [&] { createElection(freshDatabase(), SqliteElectionStore::demoSetup(), key_); }),
              0);
    EXPECT_EQ(readElectionKey(key_).der(), election.certificate->der());
}

TEST_F(SqliteElectionStoreTest, TheFileIsTheOwnersAloneAndHoldsNoKey) {
    SqliteElectionStore::createDemo(file_);
    EXPECT_EQ(modeOf(file_), 0600U);
    EXPECT_EQ(contentOf(file_).find("PRIVATE KEY"), std::string::npos);
    fs::remove(key_);
    // The file may hold an election.
    EXPECT_NE(testing::failureNumber([&] { SqliteElectionStore::createDemo(file_); }), 0);
}

TEST_P(ElectionStoreTest, AKeyMadeWithAPassphraseOpensOnlyWithIt) {
    createElection(database_, SqliteElectionStore::demoSetup(), key_, "correct horse");
    EXPECT_NE(contentOf(key_).find("ENCRYPTED PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(readElectionKey(key_, "correct horse").der(), open()->election().certificate->der());
    for (const auto* wrong : {"", "correct hors"}) {
        EXPECT_NE(testing::failureNumber([&] { readElectionKey(key_, wrong); }), 0) << wrong;
    }
}

TEST_P(ElectionStoreTest, RefusesNamesThatWouldBreakTheProtocolAndLeavesNothing) {
    const auto withCard = [](std::string name, int slots) {
        auto setup = SqliteElectionStore::demoSetup();
        setup.cards.push_back({std::move(name), slots});
        return setup;
    };
    std::vector<ElectionSetup> setups = {
        withCard("A,B", 1),        withCard("A##B", 1),     withCard("A;B", 1),
        withCard("A<B", 1),        withCard("A&B", 1),      withCard("", 1),
        withCard("Presidente", 1), withCard("Câmara €", 0), withCard("日本", 1)};
    setups.push_back(SqliteElectionStore::demoSetup());
    setups.back().cards.clear();
    for (const Voter& voter : {Voter{"a=b", "x", "X"}, Voter{"ab", "x", "X;Y"}}) {
        setups.push_back(SqliteElectionStore::demoSetup());
        setups.back().voters.push_back(voter);
    }
    for (const auto& setup : setups) {
        EXPECT_EQ(testing::failureNumber([&] { make(setup); }), Failure::InvalidProcedureCall);
        EXPECT_NE(testing::failureNumber([&] { open(); }), 0);
        EXPECT_FALSE(fs::exists(key_));
    }
    make(withCard("Câmara €", 2));
    EXPECT_EQ(open()->election().cards.back(), (BallotCard{"Câmara €", 2}));
}

TEST_P(ElectionStoreTest, RefusesADatabaseThatIsNotAnElection) {
    if (GetParam() == "sqlite") {
        std::ofstream(database_) << "not a database";
    } else {
        PgConnection(database_).execute("CREATE TABLE election (id TEXT)");
    }
    EXPECT_EQ(testing::failureNumber([&] { open(); }), Failure::E_Fail);
}

// The credentials are exactly utilizador=<login> and senha=<password>.
TEST_P(ElectionStoreTest, ThePromotorTakesExactlyALoginAndItsPassword) {
    make();
    const auto store = open();
    Promotor promotor(*store);
    const auto request = [](const std::vector<FormField>& credentials) {
        std::vector<FormField> fields = {
            {"certificate", testing::clientCertificate()->exportBase64()}, {"alg", "RSA"}};
        fields.insert(fields.end(), credentials.begin(), credentials.end());
        return fields;
    };
    EXPECT_EQ(testing::answerFields(fromUtf8(promotor.answer(
                                        request({{"senha", "demo3"}, {"utilizador", "eleitor3"}}))))
                  .at(1),
              "Inês Moreira");
    const std::vector<std::vector<FormField>> refused = {
        {},
        {{"utilizador", "eleitor3"}},
        {{"utilizador", "eleitor3"}, {"senha", "demo1"}},
        {{"utilizador", "Eleitor3"}, {"senha", "demo3"}},
        {{"utilizador", "eleitor3"}, {"senha", "demo3"}, {"extra", "1"}},
        {{"utilizador", "eleitor3"}, {"senha", "demo3"}, {"senha", "demo3"}},
        {{"utilizador", "eleitor3"}, {"password", "demo3"}},
        {{"utilizador", "nobody"}, {"senha", "demo3"}},
    };
    for (const auto& credentials : refused) {
        EXPECT_EQ(promotor.answer(request(credentials)), "ERROR unknown credentials")
            << credentials.size();
    }
}

// Operators name the database on command lines; what the servers print of it
// never holds its password.
TEST(ElectionDatabase, ADatabasesPasswordIsNeverShown) {
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"postgresql://ardenax:segredo@db.example:5432/eleicao",
         "postgresql://ardenax@db.example:5432/eleicao"},
        {"postgres://ardenax:s:e@db.example/eleicao", "postgres://ardenax@db.example/eleicao"},
        {"postgresql://ardenax@db.example:5432/eleicao",
         "postgresql://ardenax@db.example:5432/eleicao"},
        {"postgresql://db.example:5432/eleicao", "postgresql://db.example:5432/eleicao"},
        {"postgresql://db.example/eleicao?user=a:b@c",
         "postgresql://db.example/eleicao?user=a:b@c"},
        {"postgresql://a:x@h1,h2/eleicao?password=segredo&target_session_attrs=read-write",
         "postgresql://a@h1,h2/eleicao?target_session_attrs=read-write"},
        {"postgresql://h/eleicao?sslmode=require&password=segredo",
         "postgresql://h/eleicao?sslmode=require"},
        {"postgresql://h/eleicao?password=segredo", "postgresql://h/eleicao"},
        {"/srv/a:b@c/election.db", "/srv/a:b@c/election.db"}};
    for (const auto& [database, expected] : shown) {
        EXPECT_EQ(shownDatabase(database), expected) << database;
    }
    // libpq quotes in its own message the part of a URI it cannot parse.
    const auto unparsed =
        testing::failureOf([] { PgConnection("postgresql://ardenax:50%off@127.0.0.1:1/e"); });
    ASSERT_TRUE(unparsed);
    EXPECT_EQ(unparsed->description(), u"Connect: the database's connection string does not parse");
    EXPECT_TRUE(isDatabaseUri("postgres://db.example/eleicao"));
    EXPECT_FALSE(isDatabaseUri("postgresql:eleicao.db"));
}

// A vote as the SMV hands it to the store once its checks passed: its text
// Base64 (the receipt is the digest of what it decodes to), its submission
// what every encoding of it shares.
BallotBoxEntry soundVote(const std::string& token, const std::string& login,
                         const std::string& submission, const std::string& content) {
    BallotBoxEntry entry;
    entry.token = token;
    entry.login = login;
    entry.pinHash = testing::PinHash;
    entry.vote = toolkit::base64Encode(content);
    entry.submission = submission;
    entry.verdict = "OK";
    entry.counts = true;
    return entry;
}

BallotBoxEntry soundVote(const std::string& token, const std::string& login,
                         const std::string& content) {
    return soundVote(token, login, "S:" + content, content);
}

bool isTime(const std::string& text) {
    return std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"));
}

// What the checks of a vote look at, for comparing whole ballot boxes.
using Stored = std::tuple<std::int64_t, std::string, std::string, std::string, std::string, bool>;

std::vector<Stored> summaryOf(const std::vector<BallotBoxEntry>& box) {
    std::vector<Stored> summary;
    summary.reserve(box.size());
    for (const auto& entry : box) {
        summary.emplace_back(entry.id, entry.token, entry.login, entry.submission, entry.verdict,
                             entry.counts);
    }
    return summary;
}

// The board as its leaves and its kept nodes give it: each root on the way
// must be the one the leaves make.
void expectTreeOfLeaves(ElectionStore& store) {
    const auto size = store.boardSize();
    const BoardTree tree(
        [&store](int level, std::uint64_t position) { return store.boardNode(level, position); });
    merkle::RootBuilder built;
    for (const auto& leaf : store.boardLeaves(0, size)) {
        built.add(merkle::leafHash(toolkit::base64UrlDecode(leaf.receipt)));
        EXPECT_EQ(tree.root(built.size()), built.root()) << built.size();
    }
    EXPECT_EQ(built.size(), size);
}

TEST_P(ElectionStoreTest, OnlyAVotersLatestTokenAndNoReplayMakeAVoteCount) {
    make();
    const auto store = open();
    const auto certificate = testing::clientCertificate()->exportBase64();
    EXPECT_EQ(store->latestToken("eleitor1"), std::nullopt);
    const auto first = store->issueToken("eleitor1", certificate);
    EXPECT_EQ(first.size(), 32U);
    EXPECT_EQ(store->latestToken("eleitor1"), first);
    const auto issued = store->findToken(first);
    ASSERT_TRUE(issued);
    EXPECT_EQ(std::tie(issued->token, issued->login, issued->certificate),
              std::tie(first, "eleitor1", certificate));
    EXPECT_TRUE(isTime(issued->issuedAt)) << issued->issuedAt;
    EXPECT_FALSE(store->findToken(first + "0"));

    const auto accepted = store->storeVote(soundVote(first, "eleitor1", "A"));
    EXPECT_EQ(accepted.id, 1);
    EXPECT_TRUE(isTime(accepted.receivedAt)) << accepted.receivedAt;
    // The same vote in another encoding.
    EXPECT_EQ(store->storeVote(soundVote(first, "eleitor1", "S:A", "A again")).verdict,
              ElectionStore::Replayed);
    const auto second = store->issueToken("eleitor1", certificate);
    EXPECT_EQ(store->latestToken("eleitor1"), second);
    EXPECT_EQ(store->latestToken("eleitor2"), std::nullopt);
    EXPECT_EQ(store->storeVote(soundVote(first, "eleitor1", "B")).verdict,
              ElectionStore::Superseded);
    // Refused for its form, it may still come in a sound one.
    auto badPin = soundVote(second, "eleitor1", "B");
    badPin.verdict = "ERROR the PIN hash is not 28 characters of Base64";
    badPin.counts = false;
    EXPECT_EQ(store->storeVote(badPin).verdict, badPin.verdict);
    EXPECT_EQ(store->storeVote(soundVote(second, "eleitor1", "B")).verdict, "OK");
    BallotBoxEntry unknown;
    unknown.token = "unknown";
    unknown.pinHash = testing::PinHash;
    unknown.vote = toolkit::base64Encode("C");
    unknown.verdict = "ERROR unknown token";
    EXPECT_EQ(store->storeVote(unknown).id, 6);

    const auto box = store->votes();
    EXPECT_EQ(summaryOf(box),
              (std::vector<Stored>{
                  {1, first, "eleitor1", "S:A", "OK", false},
                  {2, first, "eleitor1", "S:A", std::string(ElectionStore::Replayed), false},
                  {3, first, "eleitor1", "S:B", std::string(ElectionStore::Superseded), false},
                  {4, second, "eleitor1", "S:B", badPin.verdict, false},
                  {5, second, "eleitor1", "S:B", "OK", true},
                  {6, "unknown", "", "", "ERROR unknown token", false}}));
    EXPECT_EQ(box[1].vote, toolkit::base64Encode("A again"));
    EXPECT_EQ(box[0].receivedAt, accepted.receivedAt);
    EXPECT_EQ(store->findSubmission("S:A")->id, 1);
    EXPECT_EQ(store->findSubmission("S:B")->id, 5);
    EXPECT_FALSE(store->findSubmission(""));
}

TEST_P(ElectionStoreTest, TheBoardHoldsEachAcceptedVoteInTheOrderStored) {
    make();
    const auto store = open();
    const auto certificate = testing::clientCertificate()->exportBase64();
    std::vector<BallotBoxEntry> accepted;
    for (const auto* login : {"eleitor1", "eleitor2", "eleitor1", "eleitor3", "eleitor4"}) {
        const auto token = store->issueToken(login, certificate);
        accepted.push_back(store->storeVote(soundVote(token, login, login + token)));
        ASSERT_EQ(accepted.back().verdict, "OK");
        const auto replay =
            store->storeVote(soundVote(token, login, accepted.back().submission, "again " + token));
        ASSERT_EQ(replay.verdict, ElectionStore::Replayed);
        EXPECT_EQ(store->boardIndexOf(receiptOf(replay.vote)), std::nullopt);
    }
    ASSERT_EQ(store->boardSize(), accepted.size());
    const auto leaves = store->boardLeaves(0, accepted.size() + 1);
    ASSERT_EQ(leaves.size(), accepted.size());
    for (std::uint64_t index = 0; index < leaves.size(); ++index) {
        const auto& vote = accepted[index];
        EXPECT_EQ(leaves[index],
                  (ElectionStore::BoardLeaf{index, receiptOf(vote.vote), vote.receivedAt}));
        EXPECT_EQ(store->boardIndexOf(receiptOf(vote.vote)), index);
    }
    EXPECT_EQ(store->boardLeaves(2, 4),
              (std::vector<ElectionStore::BoardLeaf>{leaves[2], leaves[3]}));
    expectTreeOfLeaves(*store);
}

// Two servers' stores, each with its own connection, storing at once: every
// vote once, each voter's last one counting, and one board whose order is
// the order the votes were stored in.
TEST_P(ElectionStoreTest, TwoStoresStoringAtOnceKeepOneBoard) {
    constexpr int Voters = 16;
    auto setup = SqliteElectionStore::demoSetup();
    setup.voters.clear();
    for (int voter = 0; voter < Voters; ++voter) {
        setup.voters.push_back({"v" + std::to_string(voter), "p", "V"});
    }
    make(setup);
    const std::array<std::unique_ptr<ElectionStore>, 2> stores = {open(), open()};
    std::vector<std::string> tokens;
    tokens.reserve(Voters);
    for (int voter = 0; voter < Voters; ++voter) {
        tokens.push_back(stores[voter % 2]->issueToken(
            "v" + std::to_string(voter), testing::clientCertificate()->exportBase64()));
    }
    // Both post the same vote at the same time, the rest their own voters'.
    const auto shared = soundVote(tokens[0], "v0", "shared");
    std::array<std::string, 2> sharedVerdicts;
    std::vector<std::thread> servers;
    servers.reserve(stores.size());
    for (int server = 0; server < 2; ++server) {
        servers.emplace_back([&, server] {
            for (int voter = server; voter < Voters; voter += 2) {
                const auto login = "v" + std::to_string(voter);
                for (const auto* round : {"first ", "last "}) {
                    const auto stored =
                        stores[server]->storeVote(soundVote(tokens[voter], login, round + login));
                    EXPECT_EQ(stored.verdict, "OK") << round << login;
                }
            }
            sharedVerdicts[server] = stores[server]->storeVote(shared).verdict;
        });
    }
    for (auto& server : servers) {
        server.join();
    }
    std::sort(sharedVerdicts.begin(), sharedVerdicts.end());
    EXPECT_EQ(sharedVerdicts,
              (std::array<std::string, 2>{std::string(ElectionStore::Replayed), "OK"}));

    const auto box = stores[0]->votes();
    ASSERT_EQ(box.size(), std::size_t{2 * Voters + 2});
    std::map<std::string, std::string> counting;
    std::map<std::string, std::string> lastAccepted;
    std::vector<std::string> acceptedReceipts;
    for (std::size_t index = 0; index < box.size(); ++index) {
        const auto& entry = box[index];
        EXPECT_EQ(entry.id, static_cast<std::int64_t>(index + 1));
        if (entry.verdict == "OK") {
            lastAccepted[entry.login] = entry.submission;
            acceptedReceipts.push_back(receiptOf(entry.vote));
        }
        if (entry.counts) {
            EXPECT_TRUE(counting.emplace(entry.login, entry.submission).second) << entry.login;
        }
    }
    EXPECT_EQ(counting, lastAccepted);
    EXPECT_EQ(counting.size(), std::size_t{Voters});
    std::vector<std::string> boardReceipts;
    for (const auto& leaf : stores[1]->boardLeaves(0, box.size())) {
        boardReceipts.push_back(leaf.receipt);
    }
    EXPECT_EQ(boardReceipts, acceptedReceipts);
    expectTreeOfLeaves(*stores[1]);
}

// A demo election in a PostgreSQL database of the test's own, and its store.
class PostgresElectionStoreTest : public ::testing::Test {
protected:
    static std::string withDemoElection(std::string database, const fs::path& keyFile) {
        PostgresElectionStore::create(database, SqliteElectionStore::demoSetup(), keyFile);
        return database;
    }

    TempDir dir;
    testing::PostgresServer& server = testing::PostgresServer::shared();
    const std::string database = withDemoElection(server.newDatabase(), dir.path() / "key.pem");
    PostgresElectionStore store{database};
};

// The server ends the store's connection (a restart, a failover): the store
// connects anew and goes on, each operation done once.
TEST_F(PostgresElectionStoreTest, CarriesOnWhenTheServerEndsItsConnection) {
    PgConnection operatorConnection(server.adminDatabase());
    const auto endConnections = [&] {
        // Waits until the store's server process has ended.
        EXPECT_EQ(operatorConnection
                      .run("SELECT bool_or(pg_terminate_backend(pid, 10000)) "
                           "FROM pg_stat_activity WHERE datname = $1",
                           {database.substr(database.rfind('/') + 1)})
                      .text(0, 0),
                  "t");
    };
    endConnections();
    const auto token = store.issueToken("eleitor1", testing::clientCertificate()->exportBase64());
    endConnections();
    EXPECT_EQ(store.latestToken("eleitor1"), token);
    endConnections();
    EXPECT_EQ(store.storeVote(soundVote(token, "eleitor1", "A")).verdict, "OK");
    endConnections();
    EXPECT_EQ(summaryOf(store.votes()),
              (std::vector<Stored>{{1, token, "eleitor1", "S:A", "OK", true}}));
    EXPECT_EQ(store.boardSize(), 1U);
}

// A vote whose connection ends in the middle of its transaction, its row
// made and the board's not yet, is stored once, on a new connection. One
// held up past the store's time is stored not at all: its voter may have
// been told it failed, and voted again.
TEST_F(PostgresElectionStoreTest, AVoteCutOffMidwayIsStoredOnceAndOneHeldUpTooLongNotAtAll) {
    const auto token = store.issueToken("eleitor1", testing::clientCertificate()->exportBase64());
    PgConnection operatorConnection(database);
    const auto holdTheBoard = [&] {
        operatorConnection.execute("BEGIN");
        operatorConnection.execute("LOCK TABLE board_leaf IN ACCESS EXCLUSIVE MODE");
    };

    holdTheBoard();
    std::optional<BallotBoxEntry> stored;
    std::thread voting([&] { stored = store.storeVote(soundVote(token, "eleitor1", "A")); });
    std::string waiting;
    for (int look = 0; look < 100000 && waiting.empty(); ++look) {
        const auto row = operatorConnection.run(
            "SELECT l.pid FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
            "WHERE NOT l.granted AND c.relname = 'board_leaf'");
        waiting = row.rows() == 0 ? "" : row.text(0, 0);
    }
    ASSERT_NE(waiting, "");
    operatorConnection.run("SELECT pg_terminate_backend($1, 10000)", {waiting});
    operatorConnection.execute("COMMIT");
    voting.join();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->verdict, "OK");

    holdTheBoard();
    const auto late =
        testing::failureOf([&] { store.storeVote(soundVote(token, "eleitor1", "B")); });
    operatorConnection.execute("ROLLBACK");
    ASSERT_TRUE(late);
    EXPECT_EQ(summaryOf(store.votes()),
              (std::vector<Stored>{{stored->id, token, "eleitor1", "S:A", "OK", true}}));
    EXPECT_EQ(store.boardSize(), 1U);
}

// An operator's backup between votes, restored: the same ballot box
// and the same board head, and the board goes on from there.
TEST_F(PostgresElectionStoreTest, ABackupRestoresTheSameBoardHead) {
    const auto certificate = testing::clientCertificate()->exportBase64();
    for (const auto* login : {"eleitor1", "eleitor2", "eleitor1"}) {
        const auto token = store.issueToken(login, certificate);
        ASSERT_EQ(store.storeVote(soundVote(token, login, token)).verdict, "OK");
    }
    server.backUp(database, dir.path() / "election.dump");
    store.storeVote(soundVote(store.issueToken("eleitor3", certificate), "eleitor3", "after"));

    PostgresElectionStore restored(server.restore(dir.path() / "election.dump"));
    const auto rootOf = [](ElectionStore& board, std::uint64_t size) {
        return BoardTree([&board](int level, std::uint64_t position) {
                   return board.boardNode(level, position);
               })
            .root(size);
    };
    ASSERT_EQ(restored.boardSize(), 3U);
    EXPECT_EQ(rootOf(restored, 3), rootOf(store, 3));
    auto box = store.votes();
    box.pop_back();
    EXPECT_EQ(summaryOf(restored.votes()), summaryOf(box));
    // The vote taken after the backup is lost with it; taken again, it goes
    // on the board where it went the first time.
    const auto again = restored.storeVote(
        soundVote(restored.issueToken("eleitor3", certificate), "eleitor3", "after"));
    EXPECT_EQ(again.id, 4);
    EXPECT_EQ(restored.boardIndexOf(receiptOf(again.vote)), 3U);
    EXPECT_EQ(rootOf(restored, 4), rootOf(store, 4));
}

// The schemas files were made with before this one, with one vote stored.
constexpr std::string_view SchemaOne = R"sql(
CREATE TABLE election (singleton INTEGER PRIMARY KEY CHECK (singleton = 1), id TEXT NOT NULL,
    potency TEXT NOT NULL, identity TEXT NOT NULL);
CREATE TABLE ballot_card (position INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,
    slots INTEGER NOT NULL CHECK (slots BETWEEN 1 AND 32767));
CREATE TABLE candidate (card INTEGER NOT NULL REFERENCES ballot_card (position),
    position INTEGER NOT NULL, name TEXT NOT NULL, PRIMARY KEY (card, position));
CREATE TABLE voter (login TEXT PRIMARY KEY, password TEXT NOT NULL, display_name TEXT NOT NULL);
CREATE TABLE token (token TEXT PRIMARY KEY, login TEXT NOT NULL REFERENCES voter (login),
    certificate TEXT NOT NULL,
    issued_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
CREATE TABLE ballot_box (id INTEGER PRIMARY KEY AUTOINCREMENT, token TEXT NOT NULL,
    login TEXT REFERENCES voter (login), pin_hash TEXT NOT NULL, vote TEXT NOT NULL,
    xml TEXT NOT NULL, verdict TEXT NOT NULL, counts INTEGER NOT NULL CHECK (counts IN (0, 1)),
    received_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
CREATE UNIQUE INDEX ballot_box_counting ON ballot_box (login) WHERE counts = 1;
PRAGMA user_version = 1;
)sql";
constexpr std::string_view ToTwo = R"sql(
ALTER TABLE ballot_box ADD COLUMN vote_digest TEXT;
CREATE INDEX ballot_box_vote_digest ON ballot_box (vote_digest);
CREATE INDEX token_login ON token (login);
PRAGMA user_version = 2;
)sql";
constexpr std::string_view ToThree = R"sql(
DROP INDEX ballot_box_vote_digest;
ALTER TABLE ballot_box DROP COLUMN vote_digest;
ALTER TABLE ballot_box ADD COLUMN submission TEXT;
CREATE INDEX ballot_box_submission ON ballot_box (submission);
PRAGMA user_version = 3;
)sql";

// A file of an earlier schema: the election's key inside, passwords in clear,
// opened votes. Opening it moves the key out, hashes the passwords and keeps
// no opened vote, no page holding any of them left; its votes keep counting
// once, their replays known in any encoding, and on the board.
TEST_F(SqliteElectionStoreTest, EarlierSchemasAreBroughtUpToDateWithNothingSecretLeft) {
    const auto identity = toolkit::createRecipientCertificate("ArdenaX election OLD");
    const auto vote = testing::clientSeal(testing::clientXml({{"BOT_Presidente", {"M"}}}, "1"),
                                          identity.exportBase64(), testing::clientCertificate());
    for (int version = 1; version <= 3; ++version) {
        SCOPED_TRACE(version);
        fs::remove_all(dir_.path());
        fs::create_directories(dir_.path());
        {
            SqliteConnection old(file_, true);
            old.execute(SchemaOne);
            old.execute(version >= 2 ? ToTwo : "");
            old.execute(version >= 3 ? ToThree : "");
            old.prepare("INSERT INTO election VALUES (1, 'OLD', '1', ?)")
                .bind(1, identity.storageForm())
                .run();
            old.execute(
                "INSERT INTO ballot_card VALUES (0, 'Presidente', 1);"
                "INSERT INTO candidate VALUES (0, 0, 'M');"
                "INSERT INTO voter VALUES ('eleitor1', 'segredo-antigo', 'Ana');");
            old.prepare(
                   "INSERT INTO token (token, login, certificate) VALUES ('T1', 'eleitor1', ?)")
                .bind(1, testing::clientCertificate()->exportBase64())
                .run();
            old.prepare(
                   "INSERT INTO ballot_box (token, login, pin_hash, vote, xml, verdict, counts) "
                   "VALUES ('T1', 'eleitor1', 'p', ?, '<Vote>M</Vote>', 'OK', 1)")
                .bind(1, vote)
                .run();
        }
        {
            SqliteElectionStore store(file_);
            EXPECT_FALSE(store.election().certificate->hasPrivateKey());
            EXPECT_TRUE(toolkit::PasswordHash::matches("segredo-antigo",
                                                       store.findVoter("eleitor1")->passwordHash));
            ASSERT_EQ(store.votes().size(), 1U);
            EXPECT_EQ(store.votes()[0].submission, submissionOf(vote));
            ASSERT_EQ(store.boardSize(), 1U);
            EXPECT_EQ(store.boardLeaves(0, 1)[0].receipt, receiptOf(vote));
        }
        EXPECT_EQ(readElectionKey(key_).der(), identity.der());
        EXPECT_EQ(modeOf(key_), 0600U);
        for (const auto* suffix : {"", "-wal", "-shm"}) {
            const auto content = contentOf(file_.string() + suffix);
            for (const auto* secret : {"segredo-antigo", "PRIVATE KEY", "<Vote>"}) {
                EXPECT_EQ(content.find(secret), std::string::npos) << suffix << ": " << secret;
            }
        }
        ReferenceServer server({.database = file_});
        HttpSettings settings;
        settings.caFile = dir_.path() / "ca.pem";
        server.writeCaFile(settings.caFile);
        EXPECT_EQ(toUtf8(HttpClient(settings).Post(testing::voteForm("T1", vote + "\n"),
                                                   fromUtf8(server.smvUrl()))),
                  "ERROR the vote was received before");
    }
}

}  // namespace
}  // namespace ardenax::server
