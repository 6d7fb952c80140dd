// The one INI file class of the system: the Windows private-profile text format with its
// reading rules. Section and key names are found without regard to case (A to Z only), the
// file keeps its order (comments and blank lines included), values are kept as written.
// The class works in memory; UpdateFile writes it back (or every write does, with AutoUpdate).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// How the file's bytes are turned into the UTF-8 text the class holds; kept for writing back.
// Utf16LE and Utf16BE carry a byte-order mark, the ...NoMark kinds none.
enum class TIniEncoding : uint8_t { Utf8, Utf8Bom, Ansi, Utf16LE, Utf16BE, Utf16LENoMark, Utf16BENoMark };

class TMvIniFile {
public:
    // An empty INI text that belongs to no file.
    TMvIniFile();
    // Loads the file when it exists (a missing file is an empty INI); with `autoUpdate` every
    // write goes to the file at once, as the Windows profile functions do.
    explicit TMvIniFile(std::string fileName, bool autoUpdate = false);

    const std::string& FileName() const { return FFileName; }
    bool AutoUpdate() const { return FAutoUpdate; }
    void SetAutoUpdate(bool on) { FAutoUpdate = on; }
    TIniEncoding Encoding() const { return FEncoding; }
    // Writing in another encoding writes every line anew in it.
    void SetEncoding(TIniEncoding e);

    // Replaces the content by the given text (UTF-8, or bytes of a file: a byte-order mark,
    // UTF-16 text without one or invalid UTF-8 selects UTF-16 or Windows-1252 as on loading).
    void SetText(std::string_view bytes);
    // The INI text as UTF-8, lines ended as the loaded file had them (new ones as its first
    // CR LF or else LF).
    std::string GetText() const;
    // The bytes UpdateFile writes: every line that no write changed as it was read, byte for
    // byte with its line end; changed and new lines in the file's encoding.
    std::string GetBytes() const;
    // Reads the file again; false when it cannot be read (the content is then empty).
    bool Reload();
    // Writes the content to the file in its encoding; false when writing fails or no file.
    bool UpdateFile() const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal, or hexadecimal with "$" or "0x"; the default for anything else.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    int64_t ReadInt64(std::string_view section, std::string_view key, int64_t def) const;
    // Point as decimal separator.
    double ReadFloat(std::string_view section, std::string_view key, double def) const;
    // An integer value other than 0 is true ("1"/"0" as written by WriteBool).
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Changes the first line of the key in place, or appends it to the section (creating the
    // section at the end of the file when it is missing). Line breaks in the value become
    // blanks; text that is not UTF-8 is read as Windows-1252, so the file keeps its encoding.
    // A key or section name that would read back as another line or name (see IsValidKey,
    // IsValidSection) is refused: false, nothing is written.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int64_t value);
    bool WriteFloat(std::string_view section, std::string_view key, double value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);

    // A key may not be empty, hold "=", CR, LF or NUL, or begin with "[" or a comment sign.
    static bool IsValidKey(std::string_view key);
    // A section name may not hold "]", CR, LF or NUL.
    static bool IsValidSection(std::string_view section);

    // Key names of the section in file order (each once).
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Section names in file order (each once).
    std::vector<std::string> ReadSections() const;
    // The section's lines "key=value" in file order.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;

    // Removes the section with its lines (every section of that name).
    void EraseSection(std::string_view section);
    // Removes the key's lines from the section.
    void DeleteKey(std::string_view section, std::string_view key);

    // Compares ASCII letters without regard to case.
    static bool SameText(std::string_view a, std::string_view b);

private:
    struct TLine {
        std::string raw;   // the line as written (used for comments and unchanged lines)
        std::string key;   // key of a key line, name of a section line
        std::string value; // value of a key line
        std::string eol;   // its line end as text ("" for a file's last line without one)
        std::string bytes; // the line as read from the file (without its end), while `kept`
        bool kept = false;
        enum : uint8_t { Other, Section, Key } kind = Other;
    };
    std::vector<TLine> FLines;
    std::string FFileName;
    bool FAutoUpdate = false;
    TIniEncoding FEncoding = TIniEncoding::Utf8;
    std::string FEol = "\n";

    // Index range [first, last) of the lines of the first section of that name; false when missing.
    bool FindSection(std::string_view section, size_t& first, size_t& last) const;
    const TLine* FindKey(std::string_view section, std::string_view key) const;
    void Changed();
    // A line a write makes, ended as the file's new lines are.
    TLine NewLine() const;
    // Before a line is inserted at `at`: the line before it gets a line end when it had none.
    void EndLineBefore(size_t at);
};

} // namespace mv
