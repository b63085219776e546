// The bare walk of an ISO image that the check-and-index run is measured against: libiso9660's
// own readdir over the whole tree, one line per entry (path, size, time) as `find -printf`
// gives for a folder. Run as a program, so both sides pay for starting a process.
//
// Run: iso_walk_bench IMAGE > /dev/null

#include <cdio/iso9660.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

void walk(iso9660_t* iso, const std::string& path, long& entries) {
    CdioISO9660FileList_t* list = iso9660_ifs_readdir(iso, path.c_str());
    if (!list) return;
    CdioListNode_t* node;
    _CDIO_LIST_FOREACH(node, list) {
        auto* stat = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
        std::string name = stat->filename;
        if (name == "." || name == "..") continue;
        struct tm when = stat->tm;
        std::printf("%s%s %u %lld\n", path.c_str(), name.c_str(), stat->size,
                    static_cast<long long>(::timegm(&when)));
        ++entries;
        if (stat->type == iso9660_stat_t::_STAT_DIR) walk(iso, path + name + "/", entries);
    }
    iso9660_filelist_free(list);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: iso_walk_bench IMAGE\n");
        return 2;
    }
    iso9660_t* iso = iso9660_open(argv[1]);
    if (!iso) {
        std::fprintf(stderr, "%s: not an ISO 9660 image\n", argv[1]);
        return 1;
    }
    long entries = 0;
    walk(iso, "/", entries);
    iso9660_close(iso);
    return entries > 0 ? 0 : 1;
}
