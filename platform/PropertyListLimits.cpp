// SPDX-License-Identifier: GPL-3.0-or-later
#include "PropertyListLimits.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ventaro {
namespace {

bool refuse(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return false;
}

std::string tooDeep()
{
    return "nested deeper than " + std::to_string(kMaxPropertyListDepth) + " levels";
}

std::string tooMany()
{
    return "more than " + std::to_string(kMaxPropertyListValues) + " values";
}

// --- binary ---------------------------------------------------------------

// The object table of a binary property list ("bplist00"), as far as the walk
// needs it: where each object starts and how wide its references are.
class BinaryObjects
{
public:
    explicit BinaryObjects(std::string_view bytes) : m_bytes(bytes) {}

    // Reads the trailer; false when it cannot describe this file.
    bool readTrailer()
    {
        constexpr std::size_t kHeader = 8;
        constexpr std::size_t kTrailer = 32;
        if (m_bytes.size() < kHeader + kTrailer)
            return false;
        const std::size_t trailer = m_bytes.size() - kTrailer;
        m_offsetSize = byteAt(trailer + 6);
        m_refSize = byteAt(trailer + 7);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return false;
        std::uint64_t tableStart = 0;
        if (!readNumber(trailer + 8, 8, &m_count) || !readNumber(trailer + 16, 8, &m_top) ||
            !readNumber(trailer + 24, 8, &tableStart))
            return false;
        // Every object takes at least one byte, so a sound count is below the size;
        // checking that first keeps the products below from overflowing.
        if (m_count == 0 || m_count > trailer || m_top >= m_count || tableStart > trailer ||
            m_count * m_offsetSize > trailer - tableStart)
            return false;
        m_tableStart = static_cast<std::size_t>(tableStart);
        return true;
    }

    std::uint64_t top() const { return m_top; }

    // EmbeddedNul: a string holding a NUL character, which the parser keeps but
    // then refuses to hand out (it aborts the process).
    enum class Kind { Damaged, Leaf, EmbeddedNul, Container };

    // Reads the references held by object `index` into `refs` when it is a
    // container (an array, set or dictionary: keys and values alike).
    Kind references(std::uint64_t index, std::vector<std::uint64_t>* refs) const
    {
        refs->clear();
        std::uint64_t offset = 0;
        if (index >= m_count ||
            !readNumber(m_tableStart + static_cast<std::size_t>(index) * m_offsetSize, m_offsetSize,
                        &offset) ||
            offset >= m_bytes.size())
            return Kind::Damaged;
        std::size_t pos = static_cast<std::size_t>(offset);
        const unsigned marker = byteAt(pos++);
        const unsigned type = marker >> 4;
        constexpr unsigned kAscii = 0x5, kUtf16 = 0x6, kArray = 0xA, kSet = 0xC, kDict = 0xD;
        if (type != kAscii && type != kUtf16 && type != kArray && type != kSet && type != kDict)
            return Kind::Leaf;
        std::uint64_t count = marker & 0xF;
        if (count == 0xF) {
            // The count follows as an integer object: marker 0x1n, then 2^n bytes.
            if (pos >= m_bytes.size() || (byteAt(pos) & 0xF0) != 0x10 || (byteAt(pos) & 0xF) > 3)
                return Kind::Damaged;
            const std::size_t width = std::size_t{1} << (byteAt(pos) & 0xF);
            if (!readNumber(pos + 1, width, &count))
                return Kind::Damaged;
            pos += 1 + width;
        }
        if (type == kAscii || type == kUtf16)
            return stringKind(pos, count, type == kAscii ? 1 : 2);
        const std::uint64_t room = (m_bytes.size() - pos) / m_refSize;
        if (count > room || (type == kDict && count * 2 > room))
            return Kind::Damaged;
        if (type == kDict)
            count *= 2;
        refs->resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < refs->size(); ++i)
            readNumber(pos + i * m_refSize, m_refSize, &(*refs)[i]);
        return Kind::Container;
    }

private:
    Kind stringKind(std::size_t pos, std::uint64_t units, std::size_t unitSize) const
    {
        if (units > (m_bytes.size() - pos) / unitSize)
            return Kind::Damaged;
        for (std::size_t i = 0; i < units; ++i) {
            bool zero = true;
            for (std::size_t b = 0; b < unitSize; ++b)
                zero = zero && byteAt(pos + i * unitSize + b) == 0;
            if (zero)
                return Kind::EmbeddedNul;
        }
        return Kind::Leaf;
    }

    unsigned byteAt(std::size_t pos) const { return static_cast<unsigned char>(m_bytes[pos]); }

    bool readNumber(std::size_t pos, std::size_t width, std::uint64_t* out) const
    {
        if (pos > m_bytes.size() || width > m_bytes.size() - pos)
            return false;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | byteAt(pos + i);
        *out = value;
        return true;
    }

    std::string_view m_bytes;
    std::size_t m_offsetSize = 0;
    std::size_t m_refSize = 0;
    std::uint64_t m_count = 0;
    std::uint64_t m_top = 0;
    std::size_t m_tableStart = 0;
};

// Walks the tree the parser would build from the object table, without
// recursion: shared objects are visited once per reference, as the parser copies
// them, and a cycle never ends, so it runs into the depth limit.
bool binaryWithinLimits(std::string_view bytes, std::string* why)
{
    BinaryObjects objects(bytes);
    if (!objects.readTrailer())
        return refuse(why, "damaged binary property list trailer");
    struct Pending
    {
        std::uint64_t index;
        int depth; // containers around it
    };
    std::vector<Pending> pending{{objects.top(), 0}};
    std::vector<std::uint64_t> refs;
    std::size_t values = 1;
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        const auto kind = objects.references(next.index, &refs);
        if (kind == BinaryObjects::Kind::Damaged)
            return refuse(why, "damaged binary property list object table");
        if (kind == BinaryObjects::Kind::EmbeddedNul)
            return refuse(why, "a string holds a NUL character");
        if (kind == BinaryObjects::Kind::Leaf)
            continue;
        if (next.depth + 1 > kMaxPropertyListDepth)
            return refuse(why, tooDeep() + " (or its objects refer to one another in a loop)");
        values += refs.size();
        if (values > kMaxPropertyListValues)
            return refuse(why, tooMany());
        for (std::uint64_t ref : refs)
            pending.push_back({ref, next.depth + 1});
    }
    return true;
}

// --- XML ------------------------------------------------------------------

bool startsWith(std::string_view text, std::size_t pos, std::string_view prefix)
{
    return text.substr(pos, prefix.size()) == prefix;
}

// The position just past `terminator` at or after `from`; npos when it is missing.
std::size_t skipPast(std::string_view text, std::size_t from, std::string_view terminator)
{
    const std::size_t at = text.find(terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
}

// The position of the '>' that ends the tag whose name ends before `from`;
// quoted attribute values may hold a '>'.
std::size_t tagEnd(std::string_view text, std::size_t from)
{
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Counts tags the way the XML parser will meet them. Text between tags cannot
// hold a '<' (it would be escaped), so only comments, CDATA sections,
// declarations and processing instructions need skipping.
bool xmlWithinLimits(std::string_view text, std::string* why)
{
    std::size_t pos = startsWith(text, 0, "\xEF\xBB\xBF") ? 3 : 0;
    pos = text.find_first_not_of(" \t\r\n", pos);
    if (pos == std::string_view::npos || text[pos] != '<')
        return refuse(why, "neither an XML nor a binary property list");
    // No XML may hold one; the parser keeps it inside a string all the same.
    if (text.find('\0') != std::string_view::npos)
        return refuse(why, "a NUL character in XML");
    int depth = 0;
    std::size_t values = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        if (startsWith(text, pos, "<!--")) {
            pos = skipPast(text, pos + 4, "-->");
        } else if (startsWith(text, pos, "<![CDATA[")) {
            pos = skipPast(text, pos + 9, "]]>");
        } else if (startsWith(text, pos, "<!") || startsWith(text, pos, "<?")) {
            pos = skipPast(text, pos + 2, ">");
        } else {
            const bool closing = startsWith(text, pos, "</");
            const std::size_t nameStart = pos + (closing ? 2 : 1);
            const std::size_t nameEnd =
                std::min(text.find_first_of(" \t\r\n/>", nameStart), text.size());
            const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
            const std::size_t end = tagEnd(text, nameEnd);
            if (end == std::string_view::npos)
                break;
            const bool container = name == "array" || name == "dict";
            if (closing) {
                if (container && depth > 0)
                    --depth;
            } else {
                if (name != "plist" && ++values > kMaxPropertyListValues)
                    return refuse(why, tooMany());
                if (container && text[end - 1] != '/' && ++depth > kMaxPropertyListDepth)
                    return refuse(why, tooDeep());
            }
            pos = end + 1;
        }
        if (pos == std::string_view::npos)
            break;
    }
    return true;
}

} // namespace

bool withinPropertyListLimits(std::string_view bytes, std::string* why)
{
    if (bytes.size() > kMaxPropertyListSize)
        return refuse(why, "larger than " + std::to_string(kMaxPropertyListSize) + " bytes");
    if (bytes.substr(0, 8) == "bplist00")
        return binaryWithinLimits(bytes, why);
    return xmlWithinLimits(bytes, why);
}

} // namespace ventaro
