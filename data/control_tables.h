#pragma once
// The tables the installer makes in the CTL folder, and the catalogues the check run
// makes in DISKINFO: names and field layouts, written down once for the program
// and the tool.

#include <span>
#include <string>

namespace data {

namespace tables {

struct FieldDefinition {
    const char* name;
    char type;
    int width;
    int decimals;
};

struct ControlTable {
    const char* file;  // in the CTL folder
    std::span<const FieldDefinition> fields;

    // The DOS path from the working folder.
    std::string dosPath() const { return std::string("CTL\\") + file; }
};

inline constexpr FieldDefinition kSettingsFields[] = {
    {"XDISK_CMD", 'C', 200, 0},
    {"HIGHNDX", 'N', 6, 0},
};
inline constexpr FieldDefinition kRegistryFields[] = {
    {"ROOTDIR", 'M', 10, 0},
    {"NDXFILE", 'C', 12, 0},
};
inline constexpr FieldDefinition kChangerFields[] = {
    {"DRIVELTR", 'C', 1, 0},
    {"DISKNUM", 'N', 3, 0},
    {"NDXFILE", 'C', 12, 0},
};

// The switching command and the next catalogue number, in one record.
inline constexpr ControlTable kSettings{"_GSET.DBF", kSettingsFields};
// Root listing to catalogue name, one record per disc ever seen.
inline constexpr ControlTable kRegistry{"_CDNDX.DBF", kRegistryFields};
// One record per drive, or per disc of a changer.
inline constexpr ControlTable kChangers{"_MDC.DBF", kChangerFields};

// A catalogue: one record per file of a disc, indexed by name.
inline constexpr FieldDefinition kCatalogueFields[] = {
    {"FILENAME", 'C', 12, 0},
    {"PATH", 'C', 45, 0},
    {"SIZE", 'N', 8, 0},
    {"DATE", 'D', 8, 0},
};
inline constexpr const char* kCatalogueTag = "FILENAME";
inline constexpr const char* kCatalogueTagKey = "FILENAME";

}  // namespace tables

}  // namespace data
