// Build-time tool: turns the loader, assembled at three origins, into the C++ source of
// its image. Where the bytes of the assemblies at 0 and at 100h differ, a word holds an
// address within the loader: its high byte differs by one, and in the assembly at 1 the
// whole word is one more. Anything else means the source uses its own addresses in a way
// that adding the placement to words cannot move, and the build stops.
//
// Usage: tonemak_embed_loader at0.bin at1.bin at100h.bin at0.sym out.cpp

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int fail(const std::string& message) {
    std::fprintf(stderr, "tonemak_embed_loader: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6)
        return fail("usage: at0.bin at1.bin at100h.bin at0.sym out.cpp");
    const auto at0 = readAll(argv[1]);
    const auto at1 = readAll(argv[2]);
    const auto at256 = readAll(argv[3]);
    if (at0.empty() || at0.size() != at1.size() || at0.size() != at256.size())
        return fail("the three assemblies differ in length");

    std::vector<std::size_t> relocations;
    for (std::size_t i = 0; i < at0.size(); ++i) {
        if (at0[i] == at256[i])
            continue;
        if (i == 0 || at256[i] != static_cast<unsigned char>(at0[i] + 1))
            return fail("byte " + std::to_string(i) + " moves by more than a page");
        const auto word0 = static_cast<unsigned>(at0[i - 1] | (at0[i] << 8));
        const auto word1 = static_cast<unsigned>(at1[i - 1] | (at1[i] << 8));
        if (word1 != word0 + 1 || at256[i - 1] != at0[i - 1])
            return fail("the word at " + std::to_string(i - 1) + " is no address");
        relocations.push_back(i - 1);
    }

    std::map<std::string, unsigned> symbols;
    std::ifstream sym(argv[4]);
    for (std::string line; std::getline(sym, line);) {
        std::istringstream fields(line);
        std::string name, equ, value;
        if (!(fields >> name >> equ >> value) || equ != "EQU" || value.size() < 2)
            continue;
        symbols[name] =
            static_cast<unsigned>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16));
    }
    for (const char* needed : {"MONRET", "TABPG1", "TABPG2", "CODE_END", "WORK_END", "T1V"})
        if (!symbols.count(needed))
            return fail(std::string("no symbol ") + needed);
    if (symbols["CODE_END"] != at0.size())
        return fail("CODE_END is not the end of the code");

    std::ofstream out(argv[5]);
    out << "// Generated from loader.asm by tonemak_embed_loader; not to be edited.\n\n"
           "#include \"fastloader/loader_image.h\"\n\nnamespace tonemak {\n\nnamespace {\n\n"
           "constexpr std::uint8_t kCode[] = {";
    for (std::size_t i = 0; i < at0.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(at0[i]) << ",";
    out << "\n};\n\nconstexpr std::uint16_t kRelocations[] = {";
    for (std::size_t i = 0; i < relocations.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << relocations[i] << ",";
    out << "\n};\n\n}  // namespace\n\nconst LoaderImage& loaderImage() {\n"
           "    static const LoaderImage image{kCode, kRelocations, "
        << symbols["MONRET"] << ", {" << symbols["TABPG1"] + 1 << ", " << symbols["TABPG2"] + 1
        << "}, " << symbols["WORK_END"] << ", " << symbols["T1V"]
        << "};\n    return image;\n}\n\n"
           "}  // namespace tonemak\n";
    return out ? 0 : fail("cannot write the output");
}
