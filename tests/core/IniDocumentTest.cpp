// The INI document: lookup without regard to case, and rewriting one section while every
// other byte of the file stays.
#include "core/formats/IniDocument.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace pellavo {
namespace {

TEST(IniDocument, FindsValuesWithoutRegardToCaseAndTrimsBlanks) {
    // The text mixes a comment, a key before any section, blanks round a key, a quoted value
    // containing '=', an empty value, a line without '=', a repeated key and a padded header.
    const TIniDocument document("; comment = no key\r\n"
                                "orphan=before any section\r\n"
                                "[Tools.QuantizeMatrix]\r\n"
                                "  Count =  3  \r\n"
                                "Name0=\"A = B\"\r\n"
                                "Empty=\r\n"
                                "NoEquals\r\n"
                                "count=second occurrence\r\n"
                                "[ Other ]\r\n"
                                "Count=9\n");
    // Blanks round key and value are trimmed, and the first occurrence of a repeated key wins over
    // "count=second occurrence".
    EXPECT_EQ(document.Value("tools.quantizematrix", "COUNT"), "3");
    // The line splits at its first '=', and the quotes stay in the value.
    EXPECT_EQ(document.Value("Tools.QuantizeMatrix", "name0"), "\"A = B\"");
    // An empty value is present as "", not as no value.
    EXPECT_EQ(document.Value("Tools.QuantizeMatrix", "Empty"), "");
    EXPECT_FALSE(document.Value("Tools.QuantizeMatrix", "NoEquals").has_value());
    // A key before the first header belongs to no section.
    EXPECT_FALSE(document.Value("Tools.QuantizeMatrix", "orphan").has_value());
    EXPECT_FALSE(document.Value("Missing", "Count").has_value());
    // The padded header "[ Other ]" is found as "other", and its last line ends in a lone LF.
    EXPECT_EQ(document.Value("other", "count"), "9");
    const std::vector<std::string_view> keys = document.Keys("TOOLS.quantizematrix");
    // Keys lists each key once in file order: the repeated count and the line without '=' are left
    // out.
    EXPECT_EQ(keys, (std::vector<std::string_view>{"Count", "Name0", "Empty"}));
}

TEST(IniDocument, RewritingASectionKeepsEveryOtherLineByteForByte) {
    const std::string before = "; TMPGEnc settings\r\n"
                               "\r\n"
                               "[Environment]\r\n"
                               "Path=C:\\Caf\xE9\\\x81\x90\r\n"
                               "\r\n"
                               "[tools.quantizematrix]\r\n"
                               "Count=1\r\n"
                               "; dropped with the section\r\n"
                               "Junk=dropped too\r\n"
                               "\r\n"
                               "; belongs to the next section\r\n"
                               "[Zeta]\r\n"
                               "A = 1 \r\n"
                               "trailing text without line end";
    TIniDocument document(before);
    // The section's keys, comment and junk go, but the blank line and comment just above [Zeta]
    // stay with the next section; the header keeps its own case, and the non-UTF-8 bytes and the
    // unended last line are kept.
    document.ReplaceSection("Tools.QuantizeMatrix", {{"Count", "2"}, {"Name0", "\"x\""}});
    EXPECT_EQ(document.Content(), "; TMPGEnc settings\r\n"
                                  "\r\n"
                                  "[Environment]\r\n"
                                  "Path=C:\\Caf\xE9\\\x81\x90\r\n"
                                  "\r\n"
                                  "[tools.quantizematrix]\r\n"
                                  "Count=2\r\n"
                                  "Name0=\"x\"\r\n"
                                  "\r\n"
                                  "; belongs to the next section\r\n"
                                  "[Zeta]\r\n"
                                  "A = 1 \r\n"
                                  "trailing text without line end");
    EXPECT_EQ(document.Value("Tools.QuantizeMatrix", "Count"), "2");
    EXPECT_FALSE(document.Value("Tools.QuantizeMatrix", "Junk").has_value());
}

TEST(IniDocument, NewSectionIsAppendedWithTheFilesLineEnds) {
    struct TCase {
        const char* Name;
        std::string Before;
        std::string After;
    };
    // A new section takes the file's line end, CR LF when the file shows none, and a missing final
    // line end is added before the header.
    const std::vector<TCase> cases = {
        {"new file", "", "[S]\r\nK=V\r\n"},
        {"LF file", "[A]\nX=1\n", "[A]\nX=1\n[S]\nK=V\n"},
        {"CR LF file", "[A]\r\nX=1\r\n", "[A]\r\nX=1\r\n[S]\r\nK=V\r\n"},
        {"no line end at the end", "[A]\nX=1", "[A]\nX=1\n[S]\nK=V\n"},
        {"single line without end", "; note", "; note\r\n[S]\r\nK=V\r\n"},
        {"CR file", "[A]\rX=1\r", "[A]\rX=1\r[S]\rK=V\r"},
        {"CR file without end", "[A]\rX=1", "[A]\rX=1\r[S]\rK=V\r"},
    };
    for (const TCase& c : cases) {
        TIniDocument document(c.Before);
        document.ReplaceSection("S", {{"K", "V"}});
        EXPECT_EQ(document.Content(), c.After) << c.Name;
    }
}

TEST(IniDocument, AnLfFileStaysLfWhenItsSectionIsRewritten) {
    // A file with LF only keeps LF on the rewritten keys.
    TIniDocument document("[A]\nX=1\n[S]\nOld=1\n[B]\nY=2\n");
    document.ReplaceSection("s", {{"K", "V"}, {"L", "W"}});
    EXPECT_EQ(document.Content(), "[A]\nX=1\n[S]\nK=V\nL=W\n[B]\nY=2\n");
}

TEST(IniDocument, LinesEndAtLfCrLfOrALoneCrAndASectionIsRewrittenWithThem) {
    struct TCase {
        const char* Name;
        std::string Before;
        std::string After;
    };
    const std::vector<TCase> cases = {
        {"LF", "[A]\nX=1\n[S]\nOld=1\n[B]\nY=2\n", "[A]\nX=1\n[S]\nK=V\n[B]\nY=2\n"},
        {"CR LF", "[A]\r\nX=1\r\n[S]\r\nOld=1\r\n[B]\r\nY=2\r\n",
         "[A]\r\nX=1\r\n[S]\r\nK=V\r\n[B]\r\nY=2\r\n"},
        {"CR", "[A]\rX=1\r[S]\rOld=1\r[B]\rY=2\r", "[A]\rX=1\r[S]\rK=V\r[B]\rY=2\r"},
        {"CR, header last without end", "[A]\rX=1\r[S]", "[A]\rX=1\r[S]\rK=V\r"},
    };
    for (const TCase& c : cases) {
        TIniDocument document(c.Before);
        EXPECT_EQ(document.Value("A", "X"), "1") << c.Name;
        // One key is expected when the section holds Old, none in the case where the header ends
        // the file.
        EXPECT_EQ(document.Keys("S").size(), c.Before.find("Old") == std::string::npos ? 0u : 1u)
            << c.Name;
        document.ReplaceSection("s", {{"K", "V"}});
        EXPECT_EQ(document.Content(), c.After) << c.Name;
        EXPECT_EQ(document.Value("S", "K"), "V") << c.Name;
    }
}

TEST(IniDocument, ARepeatedSectionBecomesOneWhereTheFirstStood) {
    TIniDocument document("[S]\r\nK=first\r\n[A]\r\nX=1\r\n[s]\r\nK=second\r\nM=3\r\n");
    // Keys of repeated sections merge: K comes from the first [S], M from the later [s].
    EXPECT_EQ(document.Value("S", "K"), "first");
    EXPECT_EQ(document.Value("S", "M"), "3");
    document.ReplaceSection("S", {{"K", "new"}});
    // The rewrite stands where the first [S] stood, and the later [s] with its lines is removed.
    EXPECT_EQ(document.Content(), "[S]\r\nK=new\r\n[A]\r\nX=1\r\n");
}

// Keys gives string_views, so a copy must read its own text: rewriting the original leaves the
// copy's values as they were.
TEST(IniDocument, CopiesStayValid) {
    TIniDocument original("[S]\nK=value\n");
    const TIniDocument copy = original;
    original.ReplaceSection("S", {{"K", "changed"}});
    EXPECT_EQ(copy.Value("S", "K"), "value");
    EXPECT_EQ(original.Value("S", "K"), "changed");
}

TEST(IniDocument, AMillionKeysAreLookedUpDirectly) {
    std::string text = "[S]\n";
    for (int i = 0; i < 1'000'000; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    const TIniDocument document(text);
    // The last of a million keys is found, in another case.
    EXPECT_EQ(document.Value("S", "key999999"), "999999");
    EXPECT_EQ(document.Keys("S").size(), 1'000'000u);
}

TEST(LoadIniFile, MissingFileIsEmptyAndAFolderFails) {
    testing::TTempDir dir;
    // A missing file loads as an empty document, not as an error.
    const TIniLoadResult missing = LoadIniFile(dir.File("TMPGEnc.ini"));
    ASSERT_TRUE(missing.Ok);
    EXPECT_EQ(missing.Document.Content(), "");

    const TIniLoadResult folder = LoadIniFile(dir.Path.string());
    EXPECT_FALSE(folder.Ok);
    EXPECT_FALSE(folder.Error.empty());

    testing::WriteBytes(dir.File("a.ini"), "[S]\r\nK=\xE9\r\n");
    const TIniLoadResult read = LoadIniFile(dir.File("a.ini"));
    ASSERT_TRUE(read.Ok);
    // Bytes that are not UTF-8 are kept as they are in the document.
    EXPECT_EQ(read.Document.Content(), "[S]\r\nK=\xE9\r\n");
}

TEST(DecodeNameForDisplay, KeepsUtf8AndReadsOtherBytesAsWindows1252) {
    EXPECT_EQ(DecodeNameForDisplay("Plain"), "Plain");
    EXPECT_EQ(DecodeNameForDisplay("Caf\xC3\xA9"), "Caf\xC3\xA9");
    // A lone 0xE9 is no UTF-8, so it is read as é in Windows-1252 and written out as UTF-8.
    EXPECT_EQ(DecodeNameForDisplay("Caf\xE9"), "Caf\xC3\xA9");
    // 0x81, which Windows-1252 leaves unassigned, becomes the code point of the same number.
    EXPECT_EQ(DecodeNameForDisplay("\x80 \x9F \x81"), "\xE2\x82\xAC \xC5\xB8 \xC2\x81");
    // Overlong forms and surrogates are no UTF-8.
    EXPECT_EQ(DecodeNameForDisplay("\xC0\xAF"), "\xC3\x80\xC2\xAF");
    EXPECT_EQ(DecodeNameForDisplay("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");
}

TEST(SameNameIgnoringCase, FoldsLettersOfTheCommonScripts) {
    EXPECT_TRUE(SameNameIgnoringCase("MPEG", "mpeg"));
    EXPECT_TRUE(SameNameIgnoringCase("\xC3\x84rger", "\xC3\xA4RGER")); // Ärger
    EXPECT_TRUE(SameNameIgnoringCase("\xC5\x81\xC3\xB3\x64\xC5\xBA",
                                     "\xC5\x82\xC3\x93\x44\xC5\xB9"));         // Łódź
    EXPECT_TRUE(SameNameIgnoringCase("\xD0\x9C\xD0\x90", "\xD0\xBC\xD0\xB0")); // МА
    // A trailing blank makes names differ: nothing is trimmed before comparing.
    EXPECT_FALSE(SameNameIgnoringCase("MPEG", "MPEG "));
    EXPECT_FALSE(SameNameIgnoringCase("a", "b"));
    EXPECT_FALSE(SameNameIgnoringCase("\xC3\x97", "\xC3\xB7")); // × is no capital of ÷
}

} // namespace
} // namespace pellavo
