#include "server/ElectionDatabase.h"

#include <algorithm>

#include "server/PostgresElectionStore.h"
#include "server/SqliteElectionStore.h"

namespace ardenax::server {

bool isDatabaseUri(std::string_view database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

namespace {

// scheme://user:password@host... without ":password".
std::string withoutUserPassword(const std::string& uri) {
    const auto start = uri.find("://") + 3;
    const auto at = uri.find('@', start);
    const auto colon = uri.find(':', start);
    if (at == std::string::npos || colon > at || uri.find('/', start) < at) {
        return uri;
    }
    return uri.substr(0, colon) + uri.substr(at);
}

// A query's parameters but its password=...
std::string withoutPasswordParameter(std::string_view query) {
    std::string kept;
    while (!query.empty()) {
        const auto end = std::min(query.find('&'), query.size());
        const auto parameter = query.substr(0, end);
        if (!parameter.starts_with("password=")) {
            kept += (kept.empty() ? "" : "&") + std::string(parameter);
        }
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return kept;
}

}  // namespace

std::string shownDatabase(const std::string& database) {
    if (!isDatabaseUri(database)) {
        return database;
    }
    const auto question = database.find('?');
    std::string shown = withoutUserPassword(database.substr(0, question));
    if (question == std::string::npos) {
        return shown;
    }
    const auto query = withoutPasswordParameter(std::string_view(database).substr(question + 1));
    return query.empty() ? shown : shown + "?" + query;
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
