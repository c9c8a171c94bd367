#include "loaders/input_kinds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tonemak {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(InputKinds, ExtensionsInTableOrder) {
    EXPECT_EQ(programExtensions(),
              (std::vector<std::string>{".mzt", ".mzf", ".m12", ".dat", ".hex"}));
    EXPECT_EQ(recordingExtensions(), (std::vector<std::string>{".wav", ".flac", ".ogg", ".oga",
                                                               ".opus", ".mp3", ".aiff", ".aif"}));
    EXPECT_EQ(inputExtensions(),
              (std::vector<std::string>{".mzt", ".mzf", ".m12", ".dat", ".hex", ".wav", ".flac",
                                        ".ogg", ".oga", ".opus", ".mp3", ".aiff", ".aif"}));
}

TEST(InputKinds, EveryRowIsFoundByItsOwnExtension) {
    for (const InputKind& row : inputKinds()) {
        const std::string path = "/a/GAME" + std::string(row.extension);
        EXPECT_EQ(inputKindOf(path), &row) << path;
        EXPECT_EQ(fileKind(path), row.kind) << path;
        EXPECT_TRUE(isLoadableFile(path)) << path;
        EXPECT_EQ(isRecordingFile(path), row.kind == FileKind::Recording) << path;
        EXPECT_EQ(withoutKindExtension(path), "/a/GAME") << path;
        EXPECT_NE(row.kind, FileKind::Other);
    }
}

TEST(InputKinds, RecordingsByExtensionInAnyCase) {
    const struct {
        const char* path;
        bool recording;
    } rows[] = {
        {"GAME.wav", true},   {"dir/GAME.WAV", true}, {"GAME.Flac", true},  {"GAME.mzt", false},
        {"GAME.wave", false}, {"flac", false},        {"GAME.wav/", false}, {"", false},
    };
    for (const auto& row : rows) EXPECT_EQ(isRecordingFile(row.path), row.recording) << row.path;
}

TEST(InputKinds, PathLessItsKindExtension) {
    const struct {
        const char* path;
        const char* base;
    } rows[] = {
        {"/tapes/SIDE A.flac", "/tapes/SIDE A"},
        {"TAPE.WAV", "TAPE"},
        {"GAME.mzt.hex", "GAME.mzt"},
        {".dat", ""},
        {"/a/\xC3\xA9t\xC3\xA9.M12", "/a/\xC3\xA9t\xC3\xA9"},
        {"notes.txt", "notes.txt"},
        {"", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(withoutKindExtension(row.path), row.base) << row.path;
}

// The desktop's list of types is the table's: a kind the table gains and the desktop file does
// not name would load when dropped but never be offered by a file manager.
TEST(InputKinds, TheDesktopEntryNamesEveryType) {
    const std::string entry = readText(TONEMAK_DATA_DIR "/org.tonemak.Tonemak.desktop");
    const std::string key = "\nMimeType=";
    const std::size_t at = entry.find(key);
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = at + key.size();
    const std::string line = entry.substr(start, entry.find('\n', start) - start);
    std::string expected;
    for (const std::string& type : inputMimeTypes()) expected += type + ";";
    EXPECT_EQ(line, expected);
    EXPECT_EQ(inputMimeTypes(), (std::vector<std::string>{
                                    "application/x-sharp-mz-tape", "application/x-sharp-mz-dump",
                                    "text/x-ihex", "audio/x-wav", "audio/flac", "audio/ogg",
                                    "audio/x-opus+ogg", "audio/mpeg", "audio/x-aiff"}));
}

// The types of our own are defined with exactly the table's extensions; the others (the
// recordings') are the desktop's own and must not be redefined.
TEST(InputKinds, TheMimeDefinitionsGlobTheTablesExtensions) {
    const std::string xml = readText(TONEMAK_DATA_DIR "/org.tonemak.Tonemak.mime.xml");
    std::map<std::string, std::vector<std::string>> globs;
    const std::string open = "<mime-type type=\"";
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
        at += open.size();
        const std::string type = xml.substr(at, xml.find('"', at) - at);
        const std::size_t end = xml.find("</mime-type>", at);
        ASSERT_NE(end, std::string::npos) << type;
        const std::string glob = "<glob pattern=\"*";
        for (std::size_t g = xml.find(glob, at); g < end; g = xml.find(glob, g)) {
            g += glob.size();
            globs[type].push_back(xml.substr(g, xml.find('"', g) - g));
        }
    }
    std::map<std::string, std::vector<std::string>> ours;
    for (const InputKind& row : inputKinds())
        if (row.kind != FileKind::Recording)
            ours[std::string(row.mimeType)].emplace_back(row.extension);
    EXPECT_EQ(globs, ours);
}

}  // namespace
}  // namespace tonemak
