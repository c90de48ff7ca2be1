// make-large-list DIR: writes the large list's marketplace and wanted list
// (bench/large_list.h) into DIR as large-catalogue.txt, for
// tools/fake-marketplace, and large-wanted-list.xml, for find-cheapest.
#include <fstream>
#include <iostream>
#include <string>

#include "large_list.h"

namespace {

bool Write(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) std::cerr << "make-large-list: cannot write " << path << '\n';
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: make-large-list DIR\n";
        return 2;
    }
    const std::string directory = argv[1];
    const Bench::LargeList list = Bench::MakeLargeList();
    const bool written = Write(directory + "/large-catalogue.txt", list.catalogue) &&
                         Write(directory + "/large-wanted-list.xml", list.wantedList);
    return written ? 0 : 1;
}
