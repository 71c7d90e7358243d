#pragma once

#include <memory>
#include <string>

namespace quillmoor::ui {

// The desktop's file associations: the type of a file name extension, and the command that
// opens a file of a type.
class Associations {
public:
    virtual ~Associations() = default;
    // The type for an extension such as ".txt" (or a whole name without a dot); empty when
    // the desktop knows none.
    virtual std::string typeFor(const std::string& extension) const = 0;
    // The command template of the type's default application, "%1" standing for the file;
    // empty when there is none.
    virtual std::string openCommand(const std::string& type) const = 0;
};

// The shared MIME database for types, and for commands the Exec line of the desktop entry
// that mimeapps.list names as the type's default (the applications' mimeinfo.cache when no
// list names one).
std::unique_ptr<Associations> desktopAssociations();

}  // namespace quillmoor::ui
