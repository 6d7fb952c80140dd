// A rule of the house, read from the sources: every file the program writes goes through the doors
// of MvNewFile (TNewFile / ReplaceFileBytes / CopyToNewFile for a whole file, OpenAppendFile /
// AppendFileBytes for a file that grows), and a mode or time is changed through a descriptor
// (SetModeNoFollow, fchmod, futimens), never by name. A raw write-open, copy or change by name
// anywhere else in the program's sources is named with its file and line.
//
// Read: every .cpp/.h/.hpp/.cc below the repository's folders. Not read: build folders, data/, and
// the test code, which writes its fixtures freely: tests/ and fuzz/ folders, bench/, tools/ (the
// device simulator and the test servers' scripts), testsupport/, cmake/ (the test and fuzz
// harnesses).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace write_doors {

// The places allowed a raw door, each a safe door in its own right; the reason beside each.
const std::map<std::string, std::set<std::string>> CAllowed = {
    // the helpers themselves
    {"foundation/files/MvNewFile.cpp", {"open flags"}},
    {"foundation/files/MvInPlace.cpp", {"open flags"}},
    {"foundation/files/MvFileDoor.cpp", {"open flags", "permission change by name"}},
    {"foundation/files/MvAppendFile.cpp", {"open flags"}},
    // new files made by openat(O_CREAT|O_EXCL|O_NOFOLLOW) inside a folder descriptor held open and
    // renamed into place within it; the archive reader's door
    {"foundation/files/MvUnpackDir.cpp", {"open flags"}},
    // serial ports: device nodes, not files
    {"platform/serial/RS232Unit.cpp", {"open flags"}},
    {"gateway/RS232Main.cpp", {"open flags"}},
    // the instance lock: O_NOFOLLOW, regular files only, held by flock while the program runs; the
    // number written into it is written into the file it holds locked
    {"app/LiteApplication.cpp", {"open flags"}},
    // a large answer's own file: O_CREAT|O_EXCL|O_NOFOLLOW under a random name, filled by the read
    // thread and renamed into place (or copied into a new file) by TAnswerFile::MoveTo
    {"device/comm/ComAnswerFile.cpp", {"open flags"}},
    // "Bild Drucken" only proposes the PDF's name in the print dialog; what the dialog names is
    // written by PrintThroughDoor (platform/ui/MvPrintFile.h), whole or not at all
    {"device/views/NovaBasic.cpp", {"printer or PDF to a file name"}},
};

struct TFinding {
    size_t Line;
    std::string Rule, Text;
};

// The source with comments and the insides of string and character literals blanked (line breaks
// kept, so line numbers stay); `keepStrings` keeps the literals' insides.
std::string Strip(const std::string& s, bool keepStrings)
{
    std::string out = s;
    size_t i = 0;
    const size_t n = s.size();
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    while (i < n) {
        if (s.compare(i, 2, "//") == 0) {
            const size_t e = s.find('\n', i);
            blank(i, e == std::string::npos ? n : e);
            i = e == std::string::npos ? n : e;
        } else if (s.compare(i, 2, "/*") == 0) {
            const size_t e = s.find("*/", i + 2);
            blank(i, e == std::string::npos ? n : e + 2);
            i = e == std::string::npos ? n : e + 2;
        } else if (s[i] == 'R' && i + 1 < n && s[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_'))) {
            const size_t open = s.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
            const size_t e = s.find(close, open);
            const size_t end = e == std::string::npos ? n : e + close.size();
            if (!keepStrings) blank(open + 1, end - close.size());
            i = end;
        } else if (s[i] == '"' || (s[i] == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1]))))) {
            // (a quote after a digit separates digits: 1'000)
            const char q = s[i];
            size_t k = i + 1;
            while (k < n && s[k] != q && s[k] != '\n') k += s[k] == '\\' ? 2 : 1;
            if (!keepStrings) blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The statement a line starts or continues: the line and the ones after it up to a ';' or '{'.
std::string StatementFrom(const std::vector<std::string>& lines, size_t at)
{
    std::string st;
    for (size_t k = at; k < lines.size() && k < at + 8; ++k) {
        st += lines[k] + ' ';
        if (lines[k].find_first_of(";{") != std::string::npos) break;
    }
    return st;
}

// The raw write doors in one source text.
std::vector<TFinding> Scan(const std::string& source)
{
    const std::vector<std::string> code = Lines(Strip(source, false)), withStrings = Lines(Strip(source, true)),
                                   raw = Lines(source);
    const auto text = [&](size_t i) { return i < raw.size() ? raw[i] : std::string(); };
    // names declared in this file as files and pictures that can write by name
    std::set<std::string> qfiles, pictures;
    static const std::regex qfileDecl(R"re(\bQFile\s*(?:\*\s*)?(\w+)\s*[({;=])re");
    static const std::regex pictureDecl(R"re(\b(?:QImage|QPixmap|QPicture)\s*(?:&\s*)?(\w+)\s*[({;=,)])re");
    for (const std::string& l : code) {
        if (l.find("QFile") != std::string::npos)
            for (auto it = std::sregex_iterator(l.begin(), l.end(), qfileDecl); it != std::sregex_iterator(); ++it)
                qfiles.insert((*it)[1]);
        if (l.find("QImage") != std::string::npos || l.find("QPixmap") != std::string::npos ||
            l.find("QPicture") != std::string::npos)
            for (auto it = std::sregex_iterator(l.begin(), l.end(), pictureDecl); it != std::sregex_iterator(); ++it)
                pictures.insert((*it)[1]);
    }
    struct TRule {
        const char* Name;
        const char* Hint;  // a cheap first look: the rule is tried on lines holding it
        std::regex Re;
    };
    static const std::vector<TRule> rules = [] {
        std::vector<TRule> r;
        auto add = [&](const char* name, const char* hint, const char* re) { r.push_back({name, hint, std::regex(re)}); };
        add("std::ofstream", "fstream", R"re(\b(?:std::)?(?:w|basic_)?o?fstream\b)re");
        add("open flags", "O_", R"re(\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND|TMPFILE)\b)re");
        add("creat", "creat", R"re(\bcreat\s*\()re");
        add("copy_file", "copy", R"re(\bcopy_file\s*\(|\b(?:fs|filesystem)::copy\s*\(|\bQFile::copy\b|\bcopy_symlink\b)re");
        add("QSaveFile", "QSaveFile", R"re(\bQSaveFile\b)re");
        add("QSettings", "QSettings", R"re(\bQSettings\b)re");
        add("pugixml save_file", "save_file", R"re(\bsave_file\s*\()re");
        add("truncate by name", "truncate", R"re(\btruncate\s*\()re");
        add("truncate by name", "resize_file", R"re(\bresize_file\s*\()re");
        add("printer or PDF to a file name", "setOutputFileName", R"re(\bsetOutputFileName\s*\()re");
        add("printer or PDF to a file name", "QPdfWriter",
            R"re(\bQPdfWriter\s*(?:\w+\s*)?[({]\s*[^&)}\s]|\bnew\s+QPdfWriter\s*\(\s*[^&)])re");
        add("image writer to a file name", "QImageWriter", R"re(\bQImageWriter\s*(?:\w+\s*)?[({]\s*[^&)}\s])re");
        add("archive to a file name", "archive_write_open_file", R"re(\barchive_write_open_file(?:name)?(?:_w)?\s*\()re");
        // a change of mode, owner or times by name follows a link at the name: through the
        // descriptor (SetModeNoFollow, fchmod, futimens) instead
        add("permission change by name", "chmod", R"re((?:^|[^\w.>])(?:l?chmod|fchmodat)\s*\()re");
        add("permission change by name", "chown", R"re((?:^|[^\w.>])(?:l?chown|fchownat)\s*\()re");
        add("permission change by name", "ermissions",
            R"re((?:\b(?:fs|filesystem)::|^|[^\w.:>])permissions\s*\(\s*[^)\s]|\bsetPermissions\s*\()re");
        add("time change by name", "utime", R"re((?:^|[^\w.>])(?:utimes?|lutimes|futimesat)\s*\()re");
        add("time change by name", "utimensat", R"re(\butimensat\s*\(\s*[^,]+,(?!\s*(?:nullptr\b|NULL\b|0\s*,)))re");
        return r;
    }();
    // fopen and its kin: the mode is the string argument after a comma
    static const std::regex fopenCall(R"re(\b(?:fopen|freopen|fdopen|fopen64)\s*\()re");
    static const std::regex fopenMode(R"re(,\s*"([^"]*)"\s*[,)])re");
    static const std::regex qfileOpen(R"re(\b(\w+)\s*(?:\.|->)\s*open\s*\(([^;]*))re");
    static const std::regex writeMode(R"re(\b(?:WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b)re");
    static const std::regex pictureSave(R"re(\b(\w+)\s*(?:\.|->)\s*save\s*\(\s*([^)\s]))re");
    static const std::regex grabSave(R"re(\bgrab\s*\([^)]*\)\s*\.\s*save\s*\(\s*[^&)\s])re");

    std::vector<TFinding> out;
    for (size_t i = 0; i < code.size(); ++i) {
        const std::string& l = code[i];
        if (l.find_first_not_of(" \t") != std::string::npos && l[l.find_first_not_of(" \t")] == '#') continue;
        for (const TRule& r : rules) {
            if (l.find(r.Hint) == std::string::npos) continue;
            if (std::regex_search(l, r.Re)) out.push_back({i + 1, r.Name, text(i)});
        }
        if (l.find("open(") != std::string::npos && std::regex_search(l, fopenCall)) {
            const std::string st = StatementFrom(withStrings, i);
            const std::string call = st.substr(st.find("open"));
            std::smatch m;
            if (std::regex_search(call, m, fopenMode) && m[1].str().find_first_of("wa+") != std::string::npos)
                out.push_back({i + 1, "fopen for writing", text(i)});
        }
        if (l.find("open") != std::string::npos) {
            std::smatch m;
            std::string rest = l;
            while (std::regex_search(rest, m, qfileOpen)) {
                const std::string args = StatementFrom(code, i);
                if (qfiles.count(m[1]) && std::regex_search(args, writeMode) && args.find("Fd()") == std::string::npos)
                    out.push_back({i + 1, "QFile opened for writing by name", text(i)});
                rest = m.suffix();
            }
        }
        // last_write_time(p) and last_write_time(p, ec) read the time; with a time they set it
        for (size_t at = l.find("last_write_time"); at != std::string::npos; at = l.find("last_write_time", at + 1)) {
            const std::string st = StatementFrom(code, i).substr(at);
            const size_t open = st.find('(');
            if (open == std::string::npos || st.find_first_not_of(" \t", 15) != open) continue;
            std::vector<std::string> args(1);
            int depth = 0;
            for (size_t k = open + 1; k < st.size() && depth >= 0; ++k) {
                const char c = st[k];
                if (c == '(') ++depth;
                if (c == ')') --depth;
                if (depth < 0) break;
                if (c == ',' && depth == 0) args.emplace_back();
                else args.back() += c;
            }
            const auto trimmed = [](std::string a) {
                a.erase(0, a.find_first_not_of(" \t"));
                a.erase(a.find_last_not_of(" \t") + 1);
                return a;
            };
            const bool errorOnly = args.size() == 2 && (trimmed(args[1]).rfind("ec", 0) == 0 || trimmed(args[1]).rfind("err", 0) == 0);
            if (args.size() >= 3 || (args.size() == 2 && !errorOnly)) out.push_back({i + 1, "time change by name", text(i)});
        }
        if (l.find("save") != std::string::npos) {
            std::smatch m;
            if ((std::regex_search(l, m, pictureSave) && pictures.count(m[1]) && m[2] != "&") ||
                std::regex_search(l, grabSave))
                out.push_back({i + 1, "picture saved to a file name", text(i)});
        }
    }
    return out;
}

fs::path SourceRoot()
{
    // MV_TEST_DATA is <root>/foundation/tests/data
    return fs::path(MV_TEST_DATA).parent_path().parent_path().parent_path();
}

bool Skipped(const fs::path& rel)
{
    static const std::set<std::string> topSkipped = {"bench", "tools", "testsupport", "cmake", "data"};
    auto it = rel.begin();
    if (it == rel.end()) return true;
    const std::string top = it->string();
    if (topSkipped.count(top) || top.starts_with("build") || top.starts_with(".")) return true;
    for (const auto& part : rel)
        if (part == "tests" || part == "fuzz") return true;
    return false;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace write_doors

using namespace write_doors;

// The scanner itself on small pieces of code: each raw door is seen, the doors through the
// helpers and look-alikes (reading, memory, a painter's save, text in comments and strings) are not.
TEST(WriteDoors, TheScannerSeesEachRawDoorAndNothingElse)
{
    struct TCase {
        const char* Code;
        const char* Rule;  // nullptr: nothing found
    } cases[] = {
        {"std::ofstream out(fn, std::ios::binary);", "std::ofstream"},
        {"std::ofstream(fn) << text;", "std::ofstream"},
        {"std::fstream f(fn);", "std::ofstream"},
        {"FILE* f = std::fopen(fn.c_str(), \"ab\");", "fopen for writing"},
        {"FILE* f = fopen(fn.c_str(),\n    \"w\");", "fopen for writing"},
        {"FILE* f = std::fopen(fn.c_str(), \"r+b\");", "fopen for writing"},
        {"int fd = ::open(fn.c_str(), O_WRONLY | O_CREAT, 0644);", "open flags"},
        {"int fd = openat(dfd, name,\n  O_RDWR);", "open flags"},
        {"fs::copy_file(a, b, fs::copy_options::overwrite_existing, ec);", "copy_file"},
        {"std::filesystem::copy(a, b);", "copy_file"},
        {"QFile::copy(a, b);", "copy_file"},
        {"QSaveFile f(name);", "QSaveFile"},
        {"doc.save_file(fn.c_str());", "pugixml save_file"},
        {"fs::resize_file(p, 3, ec);", "truncate by name"},
        {"pr.setOutputFileName(name);", "printer or PDF to a file name"},
        {"QPdfWriter pdf(name);", "printer or PDF to a file name"},
        {"QFile file(ToQ(FN));\nif (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;", "QFile opened for writing by name"},
        {"QImage img(w, h, QImage::Format_RGB32);\nimg.save(ToQ(FN), \"JPG\");", "picture saved to a file name"},
        {"return w.grab().save(name);", "picture saved to a file name"},
        {"archive_write_open_filename(a, fn.c_str());", "archive to a file name"},
        {"chmod(dir.c_str(), 0700);", "permission change by name"},
        {"if (::chmod(folder.c_str(), 0700) != 0) return;", "permission change by name"},
        {"fchmodat(AT_FDCWD, p.c_str(), 0600, 0);", "permission change by name"},
        {"lchown(p.c_str(), 0, 0);", "permission change by name"},
        {"fs::permissions(back, fs::perms::owner_write, fs::perm_options::add, ec);", "permission change by name"},
        {"std::filesystem::permissions(p,\n    perms);", "permission change by name"},
        {"QFile::setPermissions(name, QFileDevice::ReadOwner);", "permission change by name"},
        {"utime(p.c_str(), &times);", "time change by name"},
        {"::utimes(p.c_str(), tv);", "time change by name"},
        {"utimensat(AT_FDCWD, p.c_str(), times, 0);", "time change by name"},
        {"fs::last_write_time(p, t);", "time change by name"},
        {"fs::last_write_time(p,\n    now - age, ec);", "time change by name"},
        // not doors
        {"std::ifstream in(fn, std::ios::binary);", nullptr},
        {"#include <fstream>", nullptr},
        {"FILE* f = std::fopen(fn.c_str(), \"rb\");", nullptr},
        {"int fd = ::open(fn.c_str(), O_RDONLY | O_CLOEXEC);", nullptr},
        {"const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1, 0);", nullptr},
        {"QFile file;\nif (!file.open(out.Fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return;", nullptr},
        {"QFile f(name);\nf.open(QIODevice::ReadOnly);", nullptr},
        {"QBuffer b(&bytes);\nb.open(QIODevice::WriteOnly);", nullptr},
        {"QImage img;\nimg.save(&buf, \"JPG\");", nullptr},
        {"QPainter p(&img);\np.save();", nullptr},
        {"doc.save(out, \"  \");", nullptr},
        {"QPdfWriter pdf(&file);", nullptr},
        {"// std::ofstream out(fn); fopen(fn, \"w\") O_WRONLY", nullptr},
        {"const char* t = \"std::ofstream out(fn); O_CREAT copy_file(\";", nullptr},
        {"auto s = R\"(std::ofstream o; O_TRUNC)\";", nullptr},
        {"ftruncate(fd, 0);", nullptr},
        {"TNewFile out(fn, 0666);\nout.Write(bytes);\nout.Commit();", nullptr},
        {"fchmod(out.Fd(), 0600);", nullptr},
        {"SetModeNoFollow(dir, 0700);", nullptr},
        {"if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) return;", nullptr},
        {"auto p = fs::status(back, ec).permissions();", nullptr},
        {"::futimens(fd, times);", nullptr},
        {"utimensat(fd, nullptr, times, 0);", nullptr},
        {"auto t = fs::last_write_time(fn, ec);", nullptr},
        {"if (fs::last_write_time(a, ec) >= fs::last_write_time(b, ec2)) return;", nullptr},
        {"auto t = std::filesystem::last_write_time(fn);", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        const std::vector<TFinding> f = write_doors::Scan(c.Code);
        if (!c.Rule) {
            EXPECT_TRUE(f.empty()) << f[0].Rule;
        } else {
            ASSERT_EQ(f.size(), 1u);
            EXPECT_EQ(f[0].Rule, c.Rule);
        }
    }
}

TEST(WriteDoors, EveryWriteOfTheProgramGoesThroughTheHelpers)
{
    const fs::path root = SourceRoot();
    ASSERT_TRUE(fs::exists(root / "foundation" / "files" / "MvNewFile.h")) << root;
    std::vector<std::string> found;
    size_t files = 0;
    std::set<std::string> allowedSeen;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = fs::relative(it->path(), root);
        if (Skipped(rel)) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc")) continue;
        ++files;
        const std::string name = rel.generic_string();
        const auto allowed = CAllowed.find(name);
        for (const TFinding& f : Scan(write_doors::ReadAll(it->path()))) {
            if (allowed != CAllowed.end() && allowed->second.count(f.Rule)) {
                allowedSeen.insert(name);
                continue;
            }
            found.push_back(name + ":" + std::to_string(f.Line) + ": " + f.Rule + ": " + f.Text);
        }
    }
    EXPECT_GT(files, 300u);
    std::string list;
    for (const auto& f : found) list += f + "\n";
    EXPECT_TRUE(found.empty()) << "raw write doors outside the helpers of foundation/files/MvNewFile.h "
                                  "(TNewFile / ReplaceFileBytes / CopyToNewFile, OpenAppendFile / AppendFileBytes):\n"
                               << list;
    // an allowance nobody needs any more goes
    for (const auto& [name, rules] : CAllowed)
        EXPECT_TRUE(allowedSeen.count(name)) << "allowed but not needed: " << name;
}
