#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace harmolade::test {

namespace {

std::filesystem::path gHome;

constexpr const char* kNowhere = "http://127.0.0.1:9";

std::filesystem::path makeTemporaryFolder(const char* pattern) {
    std::string templ = (std::filesystem::temp_directory_path() / pattern).string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary folder");
    return templ;
}

struct HomeRemover {
    ~HomeRemover() {
        std::error_code ignored;
        if (!gHome.empty()) std::filesystem::remove_all(gHome, ignored);
    }
} gHomeRemover;

}  // namespace

void isolateUserFolders() {
    if (!gHome.empty()) return;
    gHome = makeTemporaryFolder("harmolade-test-home-XXXXXX");
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"}, {"XDG_CACHE_HOME", ".cache"},
        {"XDG_STATE_HOME", ".local/state"}, {"XDG_RUNTIME_DIR", "run"},
    };
    setenv("HOME", gHome.c_str(), 1);
    for (const auto& [variable, relative] : folders) {
        const auto path = gHome / relative;
        std::filesystem::create_directories(path);
        setenv(variable, path.c_str(), 1);
    }
    std::filesystem::permissions(gHome / "run", std::filesystem::perms::owner_all);
    setenv("XDG_DATA_DIRS", (gHome / "usr-share").c_str(), 1);
    // The system's MIME database stays visible: web views take the type of every page file from it.
    std::error_code ignored;
    std::filesystem::create_directories(gHome / "usr-share", ignored);
    if (std::filesystem::exists("/usr/share/mime/mime.cache"))
        std::filesystem::create_directory_symlink("/usr/share/mime", gHome / "usr-share" / "mime", ignored);
    setenv("XDG_CONFIG_DIRS", (gHome / "etc-xdg").c_str(), 1);
    // No test reaches the internet: outside services point at a closed port of this computer unless a
    // test sets its own fake server, and no analytics token is configured.
    for (const char* address :
         {"HARMOLADE_API_BASE", "HARMOLADE_SEARCH_BASE", "HARMOLADE_UPDATE_FEED", "HARMOLADE_ANALYTICS_HOST",
          "HARMOLADE_PLEX_SERVICE_BASE"})
        setenv(address, kNowhere, 1);
    setenv("HARMOLADE_ANALYTICS_TOKEN", "", 1);
    setenv("HARMOLADE_TAB_SITE_SEARCH_PAGE", (std::string(kNowhere) + "/search.php").c_str(), 1);
    // Nor the desktop's session bus (file manager, screen saver): a test that needs a bus starts its own,
    // or runs inside the keyring script's private session.
    if (!std::getenv("HARMOLADE_KEYRING_HOME"))
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (gHome / "run" / "no-session-bus").string()).c_str(), 1);
}

std::filesystem::path temporaryHome() { return gHome; }

std::filesystem::path fixturesDir() { return HARMOLADE_FIXTURES_DIR; }

TemporaryFolder::TemporaryFolder() : path_(makeTemporaryFolder("harmolade-test-XXXXXX")) {}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace harmolade::test
