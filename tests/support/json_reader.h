// A small, strict JSON reader for the tests of the JSON writers: it reads
// a whole document into a tree of values and refuses anything RFC 8259
// does not allow (trailing commas, control characters in strings, bad
// escapes, invalid UTF-8, text after the value), naming the byte where it
// stopped. Header only, so a suite needs no library for it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One node of the tree. The reader fills only the fields that belong to `type` and leaves the rest
// at their defaults, so a default-built value is JSON null. A node owns its text and children and
// stays usable after the source text is gone.
struct json_value {
    enum class kind { null, boolean, number, string, array, object };
    kind type = kind::null;
    bool flag = false;
    double number = 0;
    std::string text;                                       // a string's decoded UTF-8; a number's own digits
    std::vector<json_value> items;                          // an array's
    std::vector<std::pair<std::string, json_value>> members; // an object's, in document order

    bool is_null() const { return type == kind::null; }
    bool has(std::string_view key) const
    {
        // A value that is not an object has no members, so the answer for it is false, not an
        // exception as with operator[].
        for (const auto& [name, value] : members)
            if (name == key)
                return true;
        return false;
    }
    // The member `key`; throws when there is none.
    const json_value& operator[](std::string_view key) const
    {
        if (type != kind::object)
            throw std::runtime_error("not an object, looking for '" + std::string(key) + "'");
        // The reader keeps repeated names and the first one wins here: for {"a":1,"a":2} the
        // member `a` is 1, while size() is 2.
        for (const auto& [name, value] : members)
            if (name == key)
                return value;
        throw std::runtime_error("no member '" + std::string(key) + "'");
    }
    const json_value& operator[](size_t i) const
    {
        if (type != kind::array || i >= items.size())
            throw std::runtime_error("no item " + std::to_string(i));
        return items[i];
    }
    // A string, number, boolean or null gives 0, because the reader leaves both lists empty for
    // them.
    size_t size() const { return type == kind::array ? items.size() : members.size(); }
    // A number as a whole number; throws for a fraction or another kind.
    int64_t integer() const
    {
        // Judged by the spelling, not the value: "1.0" and "1e3" are refused although both are
        // whole. Reading the digits from `text` instead of casting `number` keeps values beyond
        // 2^53 exact, such as 9007199254740993.
        if (type != kind::number || text.find_first_of(".eE") != std::string::npos)
            throw std::runtime_error("not a whole number: " + text);
        return std::strtoll(text.c_str(), nullptr, 10);
    }
    const std::string& string() const
    {
        if (type != kind::string)
            throw std::runtime_error("not a string");
        return text;
    }
};

// A recursive descent parser that shares one position, `at_`, among its methods. Each parsing
// method starts at the first byte of its construct and leaves `at_` just behind it, with blank()
// called in between. Errors leave through fail(), so a partly read value is not returned.
class json_reader {
public:
    // The document in `text`; throws std::runtime_error naming the offset of
    // what is wrong.
    static json_value read(std::string_view text)
    {
        json_reader r(text);
        r.blank();
        json_value v = r.value(0);
        r.blank();
        // value() stops after the first complete value, so leftovers are caught here: "1 2" reads
        // 1, skips the blank and fails at byte 2.
        if (r.at_ < text.size())
            r.fail("text after the value");
        return v;
    }

private:
    explicit json_reader(std::string_view text) : s_(text) {}

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error("JSON: " + what + " at byte " + std::to_string(at_));
    }
    bool more() const { return at_ < s_.size(); }
    // The '\0' given at the end matches no character the callers look for, so they need no bounds
    // check of their own. A real zero byte looks the same, which is why string_body() asks more()
    // first.
    char peek() const { return more() ? s_[at_] : '\0'; }
    void expect(char c)
    {
        if (peek() != c)
            fail(std::string("expected '") + c + "'");
        ++at_;
    }
    void blank()
    {
        while (more() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }
    void word(std::string_view w)
    {
        // Compares only as many bytes as the word has: "nullx" passes here and its "x" is refused
        // by the next step, while a cut-off "tru" differs in length and fails.
        if (s_.substr(at_, w.size()) != w)
            fail("unknown word");
        at_ += w.size();
    }

    json_value value(int depth)
    {
        // Bounds the recursion, so that deeply nested input ends in an exception and not in an
        // exhausted stack. The outermost value has depth 0, so 201 nested arrays are read and one
        // more fails.
        if (depth > 200)
            fail("nesting too deep");
        json_value v;
        const char c = peek();
        if (c == '{') {
            v.type = json_value::kind::object;
            ++at_;
            blank();
            // The empty object is settled before the loop, because the loop demands a member at
            // its start and after each comma. That is how {"a":1,} is refused: '}' stands where a
            // name must begin.
            if (peek() == '}') {
                ++at_;
                return v;
            }
            for (;;) {
                blank();
                if (peek() != '"')
                    fail("expected a member name");
                std::string name = string_body();
                blank();
                expect(':');
                blank();
                v.members.emplace_back(std::move(name), value(depth + 1));
                blank();
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.type = json_value::kind::array;
            ++at_;
            blank();
            // As with objects, only an empty array may close without a value. In [1,] the bracket
            // after the comma goes to value(), which ends in number() with "expected a digit".
            if (peek() == ']') {
                ++at_;
                return v;
            }
            for (;;) {
                blank();
                v.items.push_back(value(depth + 1));
                blank();
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.type = json_value::kind::string;
            v.text = string_body();
            return v;
        }
        if (c == 't' || c == 'f') {
            v.type = json_value::kind::boolean;
            v.flag = c == 't';
            word(v.flag ? "true" : "false");
            return v;
        }
        if (c == 'n') {
            word("null");
            return v;
        }
        // Whatever starts none of the other kinds must be a number, so a stray letter or the end
        // of the text is also reported as a missing digit.
        return number();
    }

    json_value number()
    {
        const size_t start = at_;
        // Demands at least one digit, which makes "-", "1." and "1e" errors.
        const auto digits = [&] {
            const size_t from = at_;
            while (more() && s_[at_] >= '0' && s_[at_] <= '9')
                ++at_;
            if (at_ == from)
                fail("expected a digit");
        };
        if (peek() == '-')
            ++at_;
        // A leading zero stands alone: from "01" only the 0 is taken, and the 1 then fails as text
        // after the value.
        if (peek() == '0')
            ++at_;
        else
            digits();
        if (peek() == '.') {
            ++at_;
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-')
                ++at_;
            digits();
        }
        json_value v;
        v.type = json_value::kind::number;
        // strtod needs a terminated string, which a view into the text does not promise, so it
        // reads this copy.
        v.text = std::string(s_.substr(start, at_ - start));
        v.number = std::strtod(v.text.c_str(), nullptr);
        return v;
    }

    unsigned hex4()
    {
        // Takes exactly four digits, the most significant first. For 00e9 the code goes 0, 0, 14
        // and then 14 * 16 + 9 = 233.
        unsigned code = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = peek();
            unsigned d;
            if (h >= '0' && h <= '9')
                d = static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                d = static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                d = static_cast<unsigned>(h - 'A' + 10);
            else
                fail("bad \\u escape");
            code = code * 16 + d;
            ++at_;
        }
        return code;
    }

    static void put_utf8(std::string& out, unsigned code)
    {
        // Each limit is the first code that needs one byte more. Code 0xE9 takes two: 0xC0 | 3 =
        // C3 and 0x80 | 0x29 = A9. Surrogates do not arrive here, since string_body() has joined
        // or refused them.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The length of the valid UTF-8 sequence at the reader's place, or 0.
    size_t utf8_length() const
    {
        // A place past the end gives 0, which is no continuation byte, so a sequence cut off by
        // the end of the text is refused without reading beyond it.
        const auto b = [&](size_t k) { return at_ + k < s_.size() ? static_cast<unsigned char>(s_[at_ + k]) : 0u; };
        const auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
        const unsigned b0 = b(0);
        // C0 and C1 could only start overlong forms of ASCII, and 80 to BF are continuation bytes;
        // neither group is matched by a branch, so the result is 0.
        if (b0 >= 0xC2 && b0 <= 0xDF)
            return cont(1) ? 2 : 0;
        if (b0 >= 0xE0 && b0 <= 0xEF) {
            // After E0 a second byte below A0 would be an overlong form; after ED one from A0 up
            // would encode a surrogate.
            if (!cont(1) || !cont(2) || (b0 == 0xE0 && b(1) < 0xA0) || (b0 == 0xED && b(1) >= 0xA0))
                return 0;
            return 3;
        }
        if (b0 >= 0xF0 && b0 <= 0xF4) {
            // After F0 a second byte below 90 would be overlong; after F4 one from 90 up would
            // pass 10FFFF, the last code point.
            if (!cont(1) || !cont(2) || !cont(3) || (b0 == 0xF0 && b(1) < 0x90) || (b0 == 0xF4 && b(1) >= 0x90))
                return 0;
            return 4;
        }
        return 0;
    }

    std::string string_body()
    {
        expect('"');
        std::string out;
        for (;;) {
            if (!more())
                fail("a string without its end");
            const unsigned char c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c < 0x20)
                fail("a control character in a string");
            if (c >= 0x80) {
                const size_t n = utf8_length();
                if (n == 0)
                    fail("invalid UTF-8");
                out.append(s_.substr(at_, n));
                at_ += n;
                continue;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                ++at_;
                continue;
            }
            ++at_;
            const char e = peek();
            // Stepping over the letter first lets hex4() start at its first digit. The default
            // case steps back again, so that the error names the offset of the bad letter.
            ++at_;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = hex4();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (peek() != '\\')
                        fail("a lone surrogate");
                    ++at_;
                    expect('u');
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("a lone surrogate");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    fail("a lone surrogate");
                }
                put_utf8(out, code);
                break;
            }
            default:
                --at_;
                fail("bad escape");
            }
        }
    }

    // Only a view: the caller's text must stay alive while read() runs, though not for the
    // returned tree.
    std::string_view s_;
    size_t at_ = 0;
};
