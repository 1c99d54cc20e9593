/*
 * Parses JSON text by recursive descent into a tree of json_value. The parser keeps one position
 * in the text, and its methods either move it past what they recognised or throw with that
 * position as the byte offset. value() calls itself for the members of objects and the items of
 * arrays, and parse_json makes sure that nothing but white space follows the outermost value.
 */
#include "tests/musescore/json_value.h"

#include <cstdlib>
#include <stdexcept>

// Throws where a map's own operator[] would insert an empty member, so a misspelled name fails the
// test. A value that isn't an object fails the same way.
const json_value& json_value::operator[](const std::string& name) const
{
    const auto found = members.find(name);
    if (type != kind::object || found == members.end())
        throw std::runtime_error("JSON: no member '" + name + "'");
    return found->second;
}

namespace {

struct json_parser {
    std::string_view s;
    size_t p = 0;

    [[noreturn]] void fail(const char* what) const
    {
        throw std::runtime_error(std::string("JSON: ") + what + " at byte " + std::to_string(p));
    }
    void blank()
    {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\n' || s[p] == '\r' || s[p] == '\t'))
            ++p;
    }
    // Moves past the word only on a full match, so callers can try one word after another. At the
    // end of the text substr gives an empty view, which matches no word.
    bool take(std::string_view word)
    {
        if (s.substr(p, word.size()) != word)
            return false;
        p += word.size();
        return true;
    }
    std::string string()
    {
        if (!take("\""))
            fail("a string expected");
        std::string out;
        while (p < s.size() && s[p] != '"') {
            if (s[p] != '\\') {
                out += s[p++];
                continue;
            }
            if (++p >= s.size())
                fail("a cut escape");
            const char e = s[p++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (p + 4 > s.size())
                    fail("a cut \\u escape");
                const unsigned long c = std::strtoul(std::string(s.substr(p, 4)).c_str(), nullptr, 16);
                p += 4;
                // The tests compare names only as far as ASCII goes.
                out += c < 0x80 ? static_cast<char>(c) : '?';
                break;
            }
            default: out += e;
            }
        }
        if (!take("\""))
            fail("an unterminated string");
        return out;
    }
    json_value value()
    {
        blank();
        json_value v;
        if (p >= s.size())
            fail("a value expected");
        if (s[p] == '{') {
            ++p;
            v.type = json_value::kind::object;
            blank();
            if (take("}"))
                return v;
            // A comma must be followed by another member, so {"a":1,} fails in string(). Arrays
            // work alike: [1,] fails with "a value expected at byte 3". A repeated name keeps its
            // last value.
            do {
                blank();
                std::string name = string();
                blank();
                if (!take(":"))
                    fail("':' expected");
                v.members[name] = value();
                blank();
            } while (take(","));
            if (!take("}"))
                fail("'}' expected");
        } else if (s[p] == '[') {
            ++p;
            v.type = json_value::kind::array;
            blank();
            if (take("]"))
                return v;
            do {
                v.items.push_back(value());
                blank();
            } while (take(","));
            if (!take("]"))
                fail("']' expected");
        } else if (s[p] == '"') {
            v.type = json_value::kind::string;
            v.text = string();
        } else if (take("true") || take("false")) {
            v.type = json_value::kind::boolean;
            // The word is already behind p, so its last two letters decide: "ue" for true, "se"
            // for false.
            v.boolean = s[p - 1] == 'e' && s[p - 2] == 'u';
        } else if (take("null")) {
            v.type = json_value::kind::null;
        } else {
            // strtod needs text that ends in a zero byte, which a string_view doesn't promise,
            // hence the copy.
            const std::string rest(s.substr(p, 40));
            char* end = nullptr;
            v.number = std::strtod(rest.c_str(), &end);
            if (end == rest.c_str())
                fail("a value expected");
            v.type = json_value::kind::number;
            p += static_cast<size_t>(end - rest.c_str());
        }
        return v;
    }
};

}  // namespace

json_value parse_json(std::string_view text)
{
    json_parser parser{text};
    json_value v = parser.value();
    parser.blank();
    // For "1 2" the value ends at byte 1, blank() moves to 2, and the text is rejected there.
    if (parser.p != text.size())
        parser.fail("text after the value");
    return v;
}
