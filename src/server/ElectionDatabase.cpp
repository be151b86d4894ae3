#include "server/ElectionDatabase.h"

#include "server/PostgresElectionStore.h"
#include "server/SqliteElectionStore.h"

namespace ardenax::server {

bool isDatabaseUri(std::string_view database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::string shownDatabase(const std::string& database) {
    if (!isDatabaseUri(database)) {
        return database;
    }
    // scheme://user:password@host...
    const auto start = database.find("://") + 3;
    const auto at = database.find('@', start);
    const auto colon = database.find(':', start);
    if (at == std::string::npos || colon > at || database.find('/', start) < at) {
        return database;
    }
    return database.substr(0, colon) + database.substr(at);
}

std::unique_ptr<ElectionStore> openElectionStore(const std::string& database) {
    if (isDatabaseUri(database)) {
        return std::make_unique<PostgresElectionStore>(database);
    }
    return std::make_unique<SqliteElectionStore>(database);
}

void createElection(const std::string& database, const ElectionSetup& setup,
                    const std::filesystem::path& keyFile, std::string_view passphrase) {
    if (isDatabaseUri(database)) {
        PostgresElectionStore::create(database, setup, keyFile, passphrase);
    } else {
        SqliteElectionStore::create(database, setup, keyFile, passphrase);
    }
}

}  // namespace ardenax::server
