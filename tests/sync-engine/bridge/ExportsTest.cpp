// The engine's shared library exports exactly the C entries of the interface description, and its
// interface check returns the values of the contract header that the application is built with.

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sync-engine/bridge/harmolade_sync.h"
#include "sync-engine/bridge/harmolade_sync_contract.h"

namespace {

// Asks nm for the dynamic symbols that the library itself defines and keeps what follows the last
// space of each line, so "0000000000012340 T name" gives "name". If the command cannot be started
// the result is an empty set, which the calling test reports on its own before it compares names.
std::set<std::string> exportedNames(const std::string& library) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "'";
    // The deleter closes the pipe on every way out of the function; a unique_ptr does not call it
    // for a null pointer, so a failed popen needs no extra care.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const auto space = text.rfind(' ');
        if (space != std::string::npos) names.insert(text.substr(space + 1));
    }
    return names;
}

// The entries the description lists, the contract version among them, and a checksum function for
// each interface item.
std::set<std::string> describedNames(const std::string& path) {
    std::ifstream file(path);
    const nlohmann::json description = nlohmann::json::parse(file);
    const std::string ns = description["namespace"];
    std::set<std::string> names;
    for (const auto& entry : description["entries"]) names.insert(entry["name"].get<std::string>());
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char before the call.
    const auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const auto& object : description["objects"]) {
        const std::string owner = lower(object["name"]);
        // Checksum functions are not listed in the description, so their names are built here:
        // namespace, kind of item, lowercased owner, item name. A changed naming scheme has to be
        // followed here, or the comparison fails.
        for (const auto& item : object["constructors"]) names.insert(ns + "_checksum_constructor_" + owner + "_" + item["name"].get<std::string>());
        for (const auto& item : object["methods"]) names.insert(ns + "_checksum_method_" + owner + "_" + item["name"].get<std::string>());
    }
    for (const auto& interface : description["callback_interfaces"]) {
        const std::string owner = lower(interface["name"]);
        for (const auto& item : interface["methods"]) names.insert(ns + "_checksum_method_" + owner + "_" + item["name"].get<std::string>());
    }
    for (const auto& item : description["functions"]) names.insert(ns + "_checksum_func_" + item["name"].get<std::string>());
    return names;
}

}  // namespace

TEST(BridgeExports, TheLibraryExportsEveryEntryOfTheDescriptionAndNothingElse) {
    const std::set<std::string> exported = exportedNames(HARMOLADE_SYNC_LIBRARY);
    const std::set<std::string> described = describedNames(HARMOLADE_SYNC_DESCRIPTION);
    ASSERT_FALSE(exported.empty()) << "nm found nothing in " << HARMOLADE_SYNC_LIBRARY;
    // Pins the size at 58. Without it, entries lost from both the description and the library
    // would leave the two sets equal; a name built twice would also show, since the set keeps it
    // once.
    EXPECT_EQ(described.size(), 24u + 18u + 16u) << "24 buffer, handle, future and version entries, 18 node, function and callback entries, 16 checksums";
    EXPECT_EQ(exported, described);
}

TEST(BridgeExports, TheInterfaceCheckReturnsTheContractHeadersValues) {
    EXPECT_EQ(ffi_harmolade_sync_contract_version(), HARMOLADE_SYNC_CONTRACT_VERSION);
    int checked = 0;
// The contract header's list applies this macro to its pairs of function and expected value. The
// second statement counts the pairs, so a list that shrank fails the count below instead of
// passing with fewer checks, and #function puts the name of the failing function into the message.
#define HARMOLADE_EXPECT_CHECKSUM(function, value) \
    EXPECT_EQ(function(), value) << #function;      \
    ++checked;
    HARMOLADE_SYNC_CHECKSUMS(HARMOLADE_EXPECT_CHECKSUM)
#undef HARMOLADE_EXPECT_CHECKSUM
    EXPECT_EQ(checked, 16);
}
