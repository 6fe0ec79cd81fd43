// An INI document held as the lines of the file, exactly as read.
//
// Look-ups read the file the way the Win32 profile functions do: lines split
// on CR or LF, blanks trimmed, one outer pair of quotes removed, ASCII letters
// folded, double-byte characters compared whole, first section and first key
// win. Edits replace the one line they change or add lines; every other byte
// is kept. Files with a UTF-8, UTF-16LE or UTF-16BE byte-order mark, and
// UTF-8 files without one, are read as GBK and written back in their own
// encoding.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillory::profile {

enum class Encoding { gbk, utf8Bom, utf16leBom, utf16beBom, utf8 };

class Document {
  public:
    Document();
    // A file with a byte-order mark in its encoding, any other as GBK.
    static Document parse(std::string bytes);
    // A file without a byte-order mark in the given encoding (GBK or UTF-8).
    static Document parse(std::string bytes, Encoding encoding);

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    // The value under key, or nothing when the section or the key is absent.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    // The same into value, reusing its storage; false when absent.
    bool get(std::string_view section, std::string_view key, std::string& value) const;

    // Stores value under key, adding the section and the key as needed. A
    // line break (CR LF, CR or LF) in the value becomes one space, and the
    // value ends at a NUL byte, so a value can never add lines of its own.
    // Writing the value a key already holds changes nothing.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // Gives key to the value that from holds, exactly as the file holds it:
    // its bytes, quotes and blanks, in the file's own encoding, so that
    // nothing is lost to GBK. When from is absent, to is removed.
    void copy(std::string_view section, std::string_view from, std::string_view to);
    // Removes the key's line, with any later line of the section that
    // repeats the key and would otherwise take its place.
    void remove(std::string_view section, std::string_view key);

    bool sectionHasKeys(std::string_view section) const;
    // Whether a header names the section, keys or none.
    bool hasSection(std::string_view section) const;
    // Whether the file as read holds anything but blank lines, section
    // headers and comments (lines that begin with ';' or '#').
    bool holdsEntries() const;
    // The decimal keys present in the section, ascending.
    std::vector<std::int32_t> indexes(std::string_view section) const;

    // The lowest such index whose value is value; 0 when there is none.
    std::int32_t firstIndexHolding(std::string_view section, std::string_view value) const;

    std::string serialise() const;
    // The bytes the document was parsed from, as they were.
    const std::string& bytes() const { return *raw_; }
    bool modified() const { return modified_; }
    Encoding encoding() const { return encoding_; }

  private:
    struct Line;
    struct Section;
    struct KeyRef;

    void split();
    void classify();
    Section* findSection(std::string_view name) const;
    const std::unordered_map<std::string_view, KeyRef>& keysOf(const Section& s) const;
    std::string_view lineText(const KeyRef& ref) const;
    std::string_view originalText(std::uint32_t line) const;
    std::string_view valueText(const Section& s, const KeyRef& ref) const;
    bool converted() const { return encoding_ != Encoding::gbk; }
    std::string encode(std::string_view gbk) const;
    std::string toGbk(std::string_view raw) const;
    size_t unitSize() const;
    size_t rawEquals(std::string_view rawLine) const;
    std::string rawContent(std::uint32_t line) const;
    std::string rawValue(const Section& s, const KeyRef& ref) const;
    void replaceLine(std::uint32_t line, std::string_view content, std::string_view raw);
    const std::string& text() const { return text_ ? *text_ : *raw_; }
    std::string_view replacedText(std::int32_t i) const {
        return std::string_view(edits_).substr(replaced_[size_t(i)].first,
                                               replaced_[size_t(i)].second);
    }

    Encoding encoding_ = Encoding::gbk;
    bool modified_ = false;
    // Heap-held so that the views into them survive a move of the document.
    std::unique_ptr<std::string> raw_;   // the file's bytes
    std::unique_ptr<std::string> text_;  // the lines as GBK (raw_ itself for GBK files)
    std::vector<Line> lines_;
    std::string edits_;  // new contents of changed lines, one after another
    std::vector<std::pair<std::uint32_t, std::uint32_t>> replaced_;  // spans of edits_
    // Converted files: lines whose new contents are given in the file's own
    // encoding (values copied as they stood), spans of rawEdits_.
    std::string rawEdits_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rawReplaced_;
    std::string scratch_;
    std::vector<std::uint32_t> rawEnds_;  // converted files: where each line's raw bytes end
    std::vector<std::unique_ptr<Section>> sections_;
    mutable std::unordered_map<std::string, Section*> sectionByName_;
    mutable std::deque<std::string> folded_;  // stable storage for folded names
    mutable std::array<std::pair<std::string, Section*>, 4> recentSections_{};
    mutable unsigned recentNext_ = 0;
};

}  // namespace quillory::profile
