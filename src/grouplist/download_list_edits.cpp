/*
 * Applies the download list's edit rules to the configuration. It splits typed text into words,
 * finds a group a server already has, adds a server unless the address is empty or already listed,
 * and appends lower-cased groups built as configuration lines. The message helpers give the texts
 * shown when an addition is refused.
 */
#include "grouplist/download_list_edits.h"

#include "core/configuration.h"
#include "grouplist/sorted_name_list.h"

namespace quillmoor::grouplist {

std::vector<std::string> splitAtBlanks(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        // find returns npos after the last blank, and min clamps it to the end; for "a  b" the
        // empty span between the two blanks is skipped by the test below.
        const std::size_t blank = std::min(text.find(' ', start), text.size());
        if (blank > start) {
            words.emplace_back(text.substr(start, blank - start));
        }
        // After the last word, start passes the end and the loop stops.
        start = blank + 1;
    }
    return words;
}

std::optional<std::string> findIncludedGroup(const core::Settings& settings,
                                             const std::string& address,
                                             const std::string& groupsText) {
    const core::ServerEntry* server = settings.findServer(address);
    // Empty text and an unknown address both give no match.
    if (groupsText.empty() || !server) {
        return std::nullopt;
    }
    for (auto& word : splitAtBlanks(groupsText)) {
        // The first word FindGroup accepts is returned; later matches are not reported.
        if (core::FindGroup(*server, word)) {
            return std::move(word);
        }
    }
    return std::nullopt;
}

std::string alreadyIncludedMessage(const std::string& group, const std::string& address) {
    return group + " is already included for " + address;
}

NewServerResult addNewServer(core::Settings& settings, const std::string& address,
                             const std::string& userName, const std::string& password) {
    if (address.empty()) {
        return NewServerResult::NoAddress;
    }
    // An existing address is refused before anything is built, so the settings stay unchanged.
    if (settings.findServer(address)) {
        return NewServerResult::AlreadyListed;
    }
    // The entry is filled completely before AddServer takes ownership of it.
    auto server = std::make_unique<core::ServerEntry>();
    core::SetServerLine(*server, address);
    core::SetUserName(server.get(), userName.c_str());
    core::SetPassword(server.get(), password.c_str());
    core::AddServer(settings, std::move(server));
    return NewServerResult::Added;
}

std::string serverExistsMessage(const std::string& address) {
    return "Server " + address + " already exists in the download list";
}

std::vector<std::string> addNewGroups(core::ServerEntry& server, const std::string& groupsText,
                                      std::int64_t nextArticle, std::int32_t cullSize) {
    std::vector<std::string> added;
    for (auto& word : splitAtBlanks(groupsText)) {
        // The word is lower-cased before the line is built: "Alt.Test" with next 100 and cull 0
        // becomes "alt.test,100,0,Collapsed,Include".
        lowercaseInPlace(word);
        auto group = core::ParseGroupLine(word + ',' + std::to_string(nextArticle) + ',' +
                                          std::to_string(cullSize) + ",Collapsed,Include");
        // The name is read from the parsed group before it moves into the server, so the result
        // lists the names as the parser produced them.
        added.push_back(group->name);
        core::AddGroup(server, std::move(group));
    }
    return added;
}

}  // namespace quillmoor::grouplist
