// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyedCoder.h"

#include "PropertyListLimits.h"
#include "WidgetErrors.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace ventaro {

namespace {

// The dictionary key that holds the unkeyed sequence as an array. The archiver and the unarchiver
// both use it, and encodeInt32 refuses it as a key so that a keyed integer cannot replace the
// sequence.
constexpr const char* kSequenceKey = "$values";

// The base Coder's keyed methods all end here. A coder that does not override one of them throws
// rather than ignoring the call.
[[noreturn]] void keyedCodingUnsupported()
{
    throw InvalidArchiveOperationException("Only supports NSKeyedArchiver coders");
}

} // namespace

Coder::~Coder() = default;

void Coder::encodeInt32(std::int32_t, const std::string&)
{
    keyedCodingUnsupported();
}

// Only KeyedUnarchiver overrides this, so reading a keyed integer from a KeyedArchiver or a
// SequentialCoder throws.
std::int32_t Coder::decodeInt32(const std::string&)
{
    keyedCodingUnsupported();
}

// Both keyed classes override this, so only SequentialCoder reaches it.
bool Coder::containsValueForKey(const std::string&) const
{
    keyedCodingUnsupported();
}

// --- SequentialCoder ------------------------------------------------------

SequentialCoder::SequentialCoder(std::vector<float> values) : m_values(std::move(values)) {}

void SequentialCoder::encodeFloat(float value)
{
    m_values.push_back(value);
}

// Values come back in the order they were written or given. Constructed with {1.5, 2}, the calls
// return 1.5, then 2, and a third call throws without moving the cursor.
float SequentialCoder::decodeFloat()
{
    if (m_next >= m_values.size())
        throw InvalidUnarchiveOperationException(
            "the archive ends before all its values were read");
    return m_values[m_next++];
}

// --- KeyedArchiver --------------------------------------------------------

struct KeyedArchiver::Plist
{
    // The sequence is created in the constructor body and handed to the dictionary. From then on
    // the dictionary frees it in ~Plist, and the pointer stays valid for as long as the dictionary
    // lives.
    plist_t dict = plist_new_dict();
    plist_t sequence = nullptr; // owned by dict

    Plist()
    {
        sequence = plist_new_array();
        plist_dict_set_item(dict, kSequenceKey, sequence);
    }
    ~Plist() { plist_free(dict); }
    // A copy would free the same dictionary twice.
    Plist(const Plist&) = delete;
    Plist& operator=(const Plist&) = delete;
};

KeyedArchiver::KeyedArchiver() : m_plist(std::make_unique<Plist>()) {}
KeyedArchiver::~KeyedArchiver() = default;

// Each float becomes a real node appended to the array, so the order of the calls is the order
// that decodeFloat replays.
void KeyedArchiver::encodeFloat(float value)
{
    plist_array_append_item(m_plist->sequence, plist_new_real(static_cast<double>(value)));
}

float KeyedArchiver::decodeFloat()
{
    throw InvalidArchiveOperationException("a keyed archiver cannot decode values");
}

void KeyedArchiver::encodeInt32(std::int32_t value, const std::string& key)
{
    if (key == kSequenceKey)
        throw InvalidArchiveOperationException("the key \"" + key + "\" is reserved");
    // Our property-list library stores integers unsigned; negative values would
    // come back as huge ones, so they are kept as reals instead.
    plist_t node = value >= 0 ? plist_new_uint(static_cast<std::uint64_t>(value))
                              : plist_new_real(static_cast<double>(value));
    // libplist frees any item already stored under the key, so with a duplicate key the last write
    // wins.
    plist_dict_set_item(m_plist->dict, key.c_str(), node);
}

bool KeyedArchiver::containsValueForKey(const std::string& key) const
{
    return plist_dict_get_item(m_plist->dict, key.c_str()) != nullptr;
}

// Serialises the whole dictionary, sequence included, without changing it, so it can be called
// again after more values are written. The library allocates the buffer, which is freed here. If
// no buffer is produced, an empty vector is returned.
std::vector<char> KeyedArchiver::encodedData(Format format) const
{
    char* buffer = nullptr;
    std::uint32_t length = 0;
    if (format == Format::Xml)
        plist_to_xml(m_plist->dict, &buffer, &length);
    else
        plist_to_bin(m_plist->dict, &buffer, &length);
    std::vector<char> data;
    if (buffer) {
        data.assign(buffer, buffer + length);
        std::free(buffer);
    }
    return data;
}

// --- KeyedUnarchiver ------------------------------------------------------

struct KeyedUnarchiver::Plist
{
    // Stays null until parsing succeeds. A throw from the constructor still destroys m_plist,
    // which is why ~Plist checks for null.
    plist_t root = nullptr;
    plist_t sequence = nullptr; // owned by root

    Plist() = default;
    ~Plist()
    {
        if (root)
            plist_free(root);
    }
    Plist(const Plist&) = delete;
    Plist& operator=(const Plist&) = delete;
};

KeyedUnarchiver::KeyedUnarchiver(const std::vector<char>& data) : m_plist(std::make_unique<Plist>())
{
    if (data.empty())
        throw InvalidUnarchiveOperationException("the archive is empty");
    // A gradient archive is a few kB; anything huge or deeply nested would only
    // exhaust the parser.
    std::string why;
    // The limits are checked before libplist sees the bytes.
    if (!withinPropertyListLimits(std::string_view(data.data(), data.size()), &why))
        throw InvalidUnarchiveOperationException("the archive is damaged: " + why);
    plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &m_plist->root);
    if (!m_plist->root)
        throw InvalidUnarchiveOperationException("the archive is damaged or truncated");
    if (plist_get_node_type(m_plist->root) != PLIST_DICT)
        throw InvalidUnarchiveOperationException("the archive is not a keyed archive");
    // The sequence may be absent. In that case remainingValues() is 0 and the first decodeFloat
    // throws, while keyed reads still work.
    m_plist->sequence = plist_dict_get_item(m_plist->root, kSequenceKey);
    if (m_plist->sequence && plist_get_node_type(m_plist->sequence) != PLIST_ARRAY)
        throw InvalidUnarchiveOperationException("the archive's value sequence is damaged");
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

void KeyedUnarchiver::encodeFloat(float)
{
    throw InvalidArchiveOperationException("a keyed unarchiver cannot encode values");
}

std::size_t KeyedUnarchiver::remainingValues() const
{
    const std::size_t size = m_plist->sequence ? plist_array_get_size(m_plist->sequence) : 0;
    // Clamped so that the result never wraps below zero.
    return size > m_next ? size - m_next : 0;
}

float KeyedUnarchiver::decodeFloat()
{
    if (remainingValues() == 0)
        throw InvalidUnarchiveOperationException(
            "the archive ends before all its values were read");
    // m_next advances before the type check, so a non-numeric item is consumed even though the
    // call throws.
    plist_t node = plist_array_get_item(m_plist->sequence, static_cast<std::uint32_t>(m_next++));
    double value = 0.0;
    switch (plist_get_node_type(node)) {
    case PLIST_REAL:
        plist_get_real_val(node, &value);
        break;
    // Accepts unsigned integers too: a stored 3 decodes as 3.0f.
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        value = static_cast<double>(u);
        break;
    }
    default:
        throw InvalidUnarchiveOperationException("the archive holds a value that is not a number");
    }
    // Finite values beyond float's range, such as 1e39, are rejected. NaN and the infinities skip
    // this test and convert as they are.
    if (std::isfinite(value) &&
        std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        throw InvalidUnarchiveOperationException("the archive holds a value out of range");
    return static_cast<float>(value);
}

// Mirrors the split in encodeInt32, where non-negative values are unsigned and negative ones are
// reals.
std::int32_t KeyedUnarchiver::decodeInt32(const std::string& key)
{
    plist_t node = plist_dict_get_item(m_plist->root, key.c_str());
    if (!node)
        throw InvalidUnarchiveOperationException("the archive has no value for the key \"" + key +
                                                 "\"");
    constexpr auto lo = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // An unsigned value above INT32_MAX, such as 3000000000, falls through to the error.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            break;
        return static_cast<std::int32_t>(u);
    }
    case PLIST_REAL: {
        double d = 0.0;
        plist_get_real_val(node, &d);
        // A real must be whole and within int32 range: -5.0 gives -5, while 2.5 and 3e9 are
        // rejected. The negated comparison also rejects NaN.
        if (!(d >= lo && d <= hi) || d != std::trunc(d))
            break;
        return static_cast<std::int32_t>(d);
    }
    default:
        break;
    }
    throw InvalidUnarchiveOperationException("the archive's value for the key \"" + key +
                                             "\" is not a 32-bit integer");
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const
{
    // Looks in the root dictionary, so it also returns true for "$values" when the sequence
    // exists.
    return plist_dict_get_item(m_plist->root, key.c_str()) != nullptr;
}

} // namespace ventaro
