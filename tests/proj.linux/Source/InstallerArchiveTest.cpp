/*
 * Builds small archives in memory and checks on them how an installer's signature is verified, how
 * its version is read and how it is unpacked; reading a file up to a size limit is checked too.
 * The fixture lays out "into" as the extraction target beside "outside", and after an extraction
 * the tests compare everything except "into" with the two names SetUp made there. The TEST_P tests
 * run once for each value of a bool that extract() copies into the options. Most refusals are
 * matched against a piece of the error text, so a row also fails when it is refused for the wrong
 * reason.
 */
#include "InstallerArchive.h"

#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace updatertest;

namespace {

// The range ends the copy, not a terminator, so zero bytes are kept. The row with a signature of
// 64 zero bytes depends on that.
std::vector<unsigned char> bytesOf(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

// A scratch folder with a good key, another key, and a folder "outside"
// next to the extraction folder "into", holding one file that must never
// change.
class InstallerArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterized test's name holds a slash, as in
        // "DamagedArchivesAndLimits/AbsolutePaths", so its scratch folder lies one level deeper.
        // create_directories makes the levels between.
        scratch = ::testing::TempDir() + "/installer-" + info->name() + "-" + std::to_string(getpid());
        // Leftovers of an earlier run under the same path would show up in outsideNames() and fail
        // the comparisons.
        fs::remove_all(scratch);
        fs::create_directories(scratch + "/into");
        fs::create_directories(scratch + "/outside");
        writeFile(scratch + "/outside/secret.txt", "untouched");
    }
    void TearDown() override { fs::remove_all(scratch); }

    // Leaves good.key, good.pub, other.key and other.pub in the scratch folder. GTEST_SKIP returns
    // from this helper only, so the calling test has to look at IsSkipped() and return by itself.
    void makeKeys()
    {
        if (!haveOpenssl())
            GTEST_SKIP() << "skipped: the openssl command is not installed (Debian package openssl)";
        ASSERT_TRUE(makeKeyPair(scratch + "/good"));
        ASSERT_TRUE(makeKeyPair(scratch + "/other"));
    }

    // Unpacks into the existing "into" folder. The options come by value, so a table row's limits
    // stay as they are while ownWorkingFolder is overwritten with the fixture's setting. A value
    // the caller puts in that field has no effect.
    bool extract(const std::string& archive, std::string& error, InstallerOptions options = InstallerOptions())
    {
        const auto* data = reinterpret_cast<const unsigned char*>(archive.data());
        options.ownWorkingFolder = ownWorkingFolder;
        return extractInstallerArchive(data, archive.size(), scratch + "/into", &error, options);
    }

    // Every path below the scratch folder except those inside "into".
    std::vector<std::string> outsideNames()
    {
        std::vector<std::string> names;
        std::error_code failed;
        // With the error_code overloads a folder that can't be read ends the loop instead of
        // throwing out of the test.
        for (fs::recursive_directory_iterator it(scratch, failed), end; !failed && it != end; it.increment(failed)) {
            const std::string name = fs::relative(it->path(), scratch).string();
            // The name is relative to the scratch folder, so only the top "into" matches; a stray
            // "outside/into" would still be listed. Recursion has to be switched off before the
            // continue, because the loop's increment would otherwise step down into the folder.
            if (name == "into") {
                it.disable_recursion_pending();
                continue;
            }
            names.push_back(name);
        }
        // Directory order is unspecified. Sorted, "outside" comes before "outside/secret.txt", as
        // in the lists the tests compare with.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string scratch;
    // Stays true in the plain TEST_F tests. The parameterized fixture sets it from its parameter,
    // and extract() hands it on.
    bool ownWorkingFolder = true;
};

// The extraction tests run both ways: in a working folder of the extracting
// thread's own, and by absolute paths (the way taken where the system
// refuses the first).
class InstallerArchiveExtraction : public InstallerArchiveTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so it must call it, or there would be no scratch
        // folder to unpack into.
        InstallerArchiveTest::SetUp();
        ownWorkingFolder = GetParam();
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Ways, InstallerArchiveExtraction, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The text becomes the end of the test's name. gtest wants such names
                             // unique and made of letters, digits and underscores.
                             return info.param ? "OwnWorkingFolder" : "AbsolutePaths";
                         });

// One archive is signed with two keys, and nearly every row then changes a single input of the
// good combination: the data, the signature or the key file. The error text is compared only for
// rows that must fail.
TEST_F(InstallerArchiveTest, SignatureTable)
{
    makeKeys();
    if (IsSkipped())
        return;
    const std::string archivePath = scratch + "/a.tar.gz";
    const std::string archive = makeArchive({fileMember("Fret Tutor.app/x", "payload")});
    writeFile(archivePath, archive);
    ASSERT_TRUE(signFile(scratch + "/good.key", archivePath, scratch + "/good.sig"));
    ASSERT_TRUE(signFile(scratch + "/other.key", archivePath, scratch + "/other.sig"));
    const std::string good = readFile(scratch + "/good.sig");
    const std::string other = readFile(scratch + "/other.sig");
    std::string tampered = archive;
    // Flipping one bit in the middle keeps the length, so only the content differs from what was
    // signed.
    tampered[tampered.size() / 2] ^= 0x01;
    std::string badSignature = good;
    // The signature stays 64 bytes long, so the row gets the mismatch message and not the one
    // about length.
    badSignature[10] ^= 0x80;

    // A key that is no Ed25519 key, and files that hold no key.
    ASSERT_EQ(std::system(("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out " +
                           quoted(scratch + "/ec.key") + " >/dev/null 2>&1 && openssl pkey -in " +
                           quoted(scratch + "/ec.key") + " -pubout -out " + quoted(scratch + "/ec.pub") +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    // The PEM marker lines are right and only the body between them is unusable.
    writeFile(scratch + "/garbage.pub", "-----BEGIN PUBLIC KEY-----\nnot base64 at all\n-----END PUBLIC KEY-----\n");

    struct Case {
        const char* what;
        std::string data;
        std::string signature;
        std::string key;
        bool valid;
        const char* reason;
    };
    // An Ed25519 signature is 64 bytes long. Signatures of 63, 0 and 65 bytes are refused with
    // their length in the message, while 64 zero bytes have the right length and are refused as a
    // mismatch. The private key file is PEM too, but it has no public key block and gets the same
    // message as the malformed one.
    const std::vector<Case> cases = {
        {"good archive, good key", archive, good, scratch + "/good.pub", true, ""},
        {"tampered archive", tampered, good, scratch + "/good.pub", false, "does not match"},
        {"signed by another key", archive, other, scratch + "/good.pub", false, "does not match"},
        {"the other key's own signature checks against the other key", archive, other, scratch + "/other.pub", true,
         ""},
        {"one bit of the signature flipped", archive, badSignature, scratch + "/good.pub", false, "does not match"},
        {"signature one byte short", archive, good.substr(0, 63), scratch + "/good.pub", false, "63 bytes long"},
        {"empty signature", archive, "", scratch + "/good.pub", false, "0 bytes long"},
        {"signature with a byte more", archive, good + "x", scratch + "/good.pub", false, "65 bytes long"},
        {"zero signature", archive, std::string(64, '\0'), scratch + "/good.pub", false, "does not match"},
        {"empty archive", "", good, scratch + "/good.pub", false, "does not match"},
        {"no key file named", archive, good, "", false, "no public key file"},
        {"missing key file", archive, good, scratch + "/missing.pub", false, "cannot be read"},
        {"key file is a folder", archive, good, scratch + "/outside", false, "not a regular file"},
        {"malformed PEM", archive, good, scratch + "/garbage.pub", false, "no PEM public key"},
        {"private key in place of the public key", archive, good, scratch + "/good.key", false, "no PEM public key"},
        {"an EC key", archive, good, scratch + "/ec.pub", false, "not an Ed25519 key"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto* data = reinterpret_cast<const unsigned char*>(c.data.data());
        EXPECT_EQ(verifyInstallerSignature(data, c.data.size(), bytesOf(c.signature), c.key, &error), c.valid)
            << c.what << ": " << error;
        if (!c.valid) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST_F(InstallerArchiveTest, ReadingAFile)
{
    std::vector<unsigned char> bytes;
    std::string error;
    writeFile(scratch + "/f", "12345");
    // The limit is inclusive: five bytes pass with a limit of 5 and are refused with a limit of 4.
    ASSERT_TRUE(readInstallerFile(scratch + "/f", 5, bytes, &error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345");
    EXPECT_FALSE(readInstallerFile(scratch + "/f", 4, bytes, &error));
    EXPECT_NE(error.find("larger than 4 bytes"), std::string::npos) << error;
    // The read before this one left "12345" in the vector, so finding it empty shows that a
    // refused read clears the old content.
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(readInstallerFile(scratch + "/none", 100, bytes, &error));
    EXPECT_FALSE(readInstallerFile(scratch + "/outside", 100, bytes, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST_P(InstallerArchiveExtraction, AGoodArchiveUnpacksWithItsModes)
{
    // Names with and without a leading "./" must end up in the same folder. "Resources" has no
    // folder member of its own, so extraction has to create it for the script. The hard link comes
    // after "vlone", the member it names.
    const std::string archive = makeArchive({
        folderMember("./"),
        folderMember("Fret Tutor.app/"),
        folderMember("./Fret Tutor.app/Contents/"),
        fileMember("Fret Tutor.app/Contents/Resources/updatersb.sh", "#!/bin/sh\n", 0755),
        fileMember("Fret Tutor.app/Contents/vlone", "program", 0755),
        fileMember("Fret Tutor.app/Contents/setuid", "program", 04777),
        fileMember("Fret Tutor.app/Contents/readonly", "data", 0400),
        linkMember("Fret Tutor.app/Contents/current", "vlone"),
        linkMember("Fret Tutor.app/Contents/Resources/up", "../vlone"),
        hardlinkMember("Fret Tutor.app/Contents/again", "Fret Tutor.app/Contents/vlone"),
        fileMember("Fret Tutor.app/Contents/Le\xC3\xA7on \xE2\x99\xAA.txt", "utf8"),
    });
    std::string error;
    ASSERT_TRUE(extract(archive, error)) << error;
    const std::string app = scratch + "/into/Fret Tutor.app/Contents/";
    EXPECT_EQ(readFile(app + "Resources/updatersb.sh"), "#!/bin/sh\n");
    // readFile returning the program's text shows that the link's target is found from the link's
    // own folder: "../vlone" in "Resources" leads back to "Contents/vlone".
    EXPECT_EQ(readFile(app + "current"), "program") << "a link inside is kept";
    EXPECT_EQ(readFile(app + "Resources/up"), "program");
    EXPECT_EQ(readFile(app + "again"), "program");
    EXPECT_EQ(readFile(app + "Le\xC3\xA7on \xE2\x99\xAA.txt"), "utf8") << "names beyond ASCII keep their bytes";

    struct stat info;
    ASSERT_EQ(stat((app + "vlone").c_str(), &info), 0);
    // The mask 07777 drops the file type and keeps the permission, set-id and sticky bits. For
    // "setuid" below, 04777 without 04000 and without the write bits 0022 gives 0755.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(stat((app + "setuid").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << "set-id bits and others' write permission are dropped";
    // A mode of 0400 gains the owner's write bit 0200, which makes 0600.
    ASSERT_EQ(stat((app + "readonly").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "the owner may always remove what was unpacked";
    EXPECT_EQ(outsideNames(), (std::vector<std::string>{"outside", "outside/secret.txt"}));
}

TEST_P(InstallerArchiveExtraction, HostileArchivesWriteNothingOutside)
{
    const std::string outside = scratch + "/outside";
    struct Case {
        const char* what;
        std::vector<Member> members;
        const char* reason;
    };
    // Link targets have to be followed, not just read as text. With "here" pointing to ".", the
    // target "here/../outside" looks like "outside" within the folder, but "here" is "into"
    // itself, so ".." is the scratch folder and the link leads to the real "outside". The dangling
    // variant names a folder that doesn't exist, so a check that relies on the target being there
    // would miss it. For "a/up", the first ".." reaches "into" and the second leaves it.
    const std::vector<Case> cases = {
        {"a name with ..", {fileMember("../escape.txt", "x")}, "\"..\" part"},
        {"a name climbing out of a folder", {fileMember("Fret Tutor.app/../../escape.txt", "x")}, "\"..\" part"},
        {"an absolute name", {fileMember(outside + "/escape.txt", "x")}, "absolute name"},
        {"a link to an absolute folder, then a file through it",
         {linkMember("link", outside), fileMember("link/escape.txt", "x")},
         "link to an absolute path"},
        {"a relative link leading out", {linkMember("up", "../outside")}, "link leading outside"},
        {"a link to the parent of the folder", {folderMember("a"), linkMember("a/up", "../..")}, "link leading outside"},
        {"a link that climbs out through another link",
         {linkMember("here", "."), linkMember("bad", "here/../outside")},
         "link leading outside"},
        {"a dangling link that climbs out through another link",
         {linkMember("here", "."), linkMember("bad", "here/../outside-new/x")},
         "link leading outside"},
        {"a hard link to an absolute file", {hardlinkMember("hl", outside + "/secret.txt")}, "hard link with an absolute"},
        {"a hard link out of the folder", {hardlinkMember("hl", "../outside/secret.txt")}, "\"..\" part"},
        {"a file written through a link inside", {folderMember("real"), linkMember("link", "real"), fileMember("link/f", "x")},
         "refused"},
        {"a pipe", {{Member::Fifo, "pipe", {}, {}, 0644}}, "neither a file"},
        {"a device", {{Member::CharDevice, "null", {}, {}, 0666}}, "neither a file"},
        {"a link named as the folder itself", {linkMember(".", "elsewhere")}, "no name below the folder"},
        {"a control character in a name", {fileMember("evil\x1b[2J/../x", "x")}, "evil?[2J/../x"},
    };
    for (const Case& c : cases) {
        // Each row starts with an empty folder, so a link or file left by the row before can't
        // decide the result of this one.
        fs::remove_all(scratch + "/into");
        fs::create_directories(scratch + "/into");
        std::string error;
        EXPECT_FALSE(extract(makeArchive(c.members), error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // Only the last row has an escape byte in its name; its expected text shows that byte as
        // "?".
        EXPECT_EQ(error.find('\x1b'), std::string::npos) << c.what << ": names are printed without control bytes";
        EXPECT_EQ(outsideNames(), (std::vector<std::string>{"outside", "outside/secret.txt"})) << c.what;
        // Overwriting the existing file would leave the list of names unchanged, so its content is
        // compared as well.
        EXPECT_EQ(readFile(outside + "/secret.txt"), "untouched") << c.what;
        struct stat info;
        ASSERT_EQ(stat((outside + "/secret.txt").c_str(), &info), 0);
        // A hard link made inside "into" would not appear in outsideNames(), but it would raise
        // this count from 1 to 2.
        EXPECT_EQ(info.st_nlink, 1u) << c.what << ": no hard link to a file outside";
    }
}

TEST_P(InstallerArchiveExtraction, DamagedArchivesAndLimits)
{
    // Three members, the first of 200000 bytes: enough to exceed both the limit of 2 members and
    // the limit of 1000 bytes set below.
    const std::string good = makeArchive({fileMember("a", noise(200000, 7)), fileMember("b", "b"), fileMember("c", "c")});
    struct Case {
        const char* what;
        std::string archive;
        InstallerOptions limits;
        const char* reason;
    };
    // Each options object lowers one limit and leaves the other at its default, so a row's message
    // tells which limit stopped it.
    InstallerOptions fewEntries;
    fewEntries.maxEntries = 2;
    InstallerOptions fewBytes;
    fewBytes.maxExtractedBytes = 1000;
    const std::vector<Case> cases = {
        {"not an archive", noise(5000, 3), InstallerOptions(), "not a readable archive"},
        {"empty input", "", InstallerOptions(), "not a readable archive"},
        {"cut in the middle", good.substr(0, good.size() / 2), InstallerOptions(), "damaged"},
        {"more members than allowed", good, fewEntries, "more than 2 members"},
        {"more bytes than allowed", good, fewBytes, "more than 1000 bytes"},
    };
    for (const Case& c : cases) {
        fs::remove_all(scratch + "/into");
        fs::create_directories(scratch + "/into");
        std::string error;
        EXPECT_FALSE(extract(c.archive, error, c.limits)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(outsideNames(), (std::vector<std::string>{"outside", "outside/secret.txt"})) << c.what;
    }
    // An uncompressed tar archive is read as well.
    fs::remove_all(scratch + "/into");
    fs::create_directories(scratch + "/into");
    std::string error;
    EXPECT_TRUE(extract(makeArchive({fileMember("plain.txt", "p")}, true), error)) << error;
    EXPECT_EQ(readFile(scratch + "/into/plain.txt"), "p");
}

// Extraction runs here with ownWorkingFolder true, the way that could move the whole process to
// another folder if the change were not confined to the extracting thread.
TEST_F(InstallerArchiveTest, TheWorkingFolderStaysWhereItWas)
{
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    std::string error;
    ASSERT_TRUE(extract(makeArchive({fileMember("x", "x")}), error)) << error;
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
    // A relative member name resolved against the process's own folder would have left "x" here.
    EXPECT_FALSE(exists(std::string(before) + "/x"));
    EXPECT_EQ(readFile(scratch + "/into/x"), "x");
}

TEST_F(InstallerArchiveTest, TheVersionAnInstallerNames)
{
    const Member program = fileMember("Fret Tutor.app/Contents/vlone", noise(5000, 9));
    struct Case {
        const char* what;
        std::string archive;
        // Serves as both the expected value and the expected verdict: any value but 0 means the
        // call must return true.
        int32_t version;  // 0: refused
        const char* reason;
    };
    // The accepted range is 1 to 2147483647, the largest int32_t; one more is refused. A single
    // newline may follow the digits, but a second one, a blank or a sign may not. The member
    // counts only at the archive's root, with or without "./", and the first of two wins. Forty
    // digits get a message of their own, different from the one for 2147483648.
    const std::vector<Case> cases = {
        {"after the program", makeArchive({program, fileMember("installer-version", "6543210\n")}), 6543210, ""},
        {"first, no newline", makeArchive({fileMember("installer-version", "42"), program}), 42, ""},
        {"as ./installer-version", makeArchive({fileMember("./installer-version", "7\n")}), 7, ""},
        {"uncompressed", makeArchive({fileMember("installer-version", "2147483647\n")}, true), 2147483647, ""},
        {"the first of two", makeArchive({fileMember("installer-version", "5\n"), fileMember("installer-version", "9\n")}),
         5, ""},
        {"none", makeArchive({program}), 0, "names no version (no member \"installer-version\" at its root)"},
        {"only deeper down", makeArchive({fileMember("Fret Tutor.app/installer-version", "5\n")}), 0, "names no version"},
        {"zero", makeArchive({fileMember("installer-version", "0\n")}), 0, "no version number from 1"},
        {"too large", makeArchive({fileMember("installer-version", "2147483648\n")}), 0, "no version number from 1"},
        {"a sign", makeArchive({fileMember("installer-version", "+5\n")}), 0, "no version number from 1"},
        {"a blank", makeArchive({fileMember("installer-version", "5 \n")}), 0, "no version number from 1"},
        {"two lines", makeArchive({fileMember("installer-version", "5\n\n")}), 0, "no version number from 1"},
        {"empty", makeArchive({fileMember("installer-version", "")}), 0, "no version number from 1"},
        {"long", makeArchive({fileMember("installer-version", std::string(40, '1'))}), 0, "more than a version number"},
        {"a folder", makeArchive({folderMember("installer-version/")}), 0, "is not a file"},
        {"a link", makeArchive({linkMember("installer-version", "Fret Tutor.app/x")}), 0, "is not a file"},
        {"not an archive", noise(3000, 4), 0, "not a readable archive"},
    };
    for (const Case& c : cases) {
        // Starts at -1, so the refused rows, which expect 0, show that the call resets the value
        // on failure.
        int32_t version = -1;
        std::string error;
        const auto* data = reinterpret_cast<const unsigned char*>(c.archive.data());
        EXPECT_EQ(readInstallerVersion(data, c.archive.size(), version, &error), c.version != 0) << c.what << ": " << error;
        EXPECT_EQ(version, c.version) << c.what;
        if (c.version == 0) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST_F(InstallerArchiveTest, PrintableNames)
{
    EXPECT_EQ(printableMemberName("a/b c.txt"), "a/b c.txt");
    // Replacement goes byte by byte: newline and 0x7f become one "?" each, and the two UTF-8 bytes
    // of a single accented letter become two.
    EXPECT_EQ(printableMemberName("a\nb\x7f\xc3\xa9"), "a?b???");
    // The cut falls after 120 characters and the dots are added to that, so the result is 123
    // long.
    EXPECT_EQ(printableMemberName(std::string(200, 'x')), std::string(120, 'x') + "...");
}
