/*
 * Turns one call from a page into a method name and typed arguments, and turns the application's
 * answer back into JSON. decodeScriptCall undoes the percent escapes of the name, then lets a
 * JsonReader walk the body once from front to back, each reading step returning false to stop the
 * whole decode. What it stores is read afterwards through ScriptArguments, which converts an
 * argument to text or an integer on demand and gives an empty text or 0 where there is nothing to
 * convert. encodeScriptAnswer is the way back and shares no state with the decoding.
 */
#include "ScriptCall.h"

#include "WFUtf8.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// The outer argument array counts as level 1, so an argument may hold up to 63 arrays or objects
// inside one another; the next one is refused. This bounds the recursion of readValue, whose depth
// the page would otherwise choose.
constexpr int kDeepestNesting = 64;
// Counts top-level arguments only; members of nested arrays and objects are not counted. The error
// text in readArguments spells the number out, so the two must change together.
constexpr size_t kMostArguments = 256;

// A null error means the caller wants no reason. Nothing is written on success, so the text means
// something only after a false result.
void setError(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A strict reader of JSON (RFC 8259) over the body.
class JsonReader {
public:
    // Keeps a view of the text, not a copy, so the body must outlive the reader. The strings put
    // into the values are copies and may outlive both.
    JsonReader(std::string_view text, std::string* error) : m_text(text), m_error(error) {}

    // The body: one array of values, nothing but blanks around it.
    bool readArguments(std::vector<ScriptValue>& values)
    {
        skipBlanks();
        if (!take('['))
            return fail("the arguments are not a JSON array");
        skipBlanks();
        if (!take(']')) {
            for (;;) {
                // Tested before the next value is read: 256 arguments pass, and the 257th is
                // refused without being parsed.
                if (values.size() == kMostArguments)
                    return fail("more than 256 arguments");
                ScriptValue value;
                if (!readValue(value, 1))
                    return false;
                values.push_back(std::move(value));
                skipBlanks();
                if (take(']'))
                    break;
                // After a comma the loop goes back to readValue, which finds no value in ']', so a
                // trailing comma as in "[1,]" is refused.
                if (!take(','))
                    return fail("',' or ']' expected after an argument");
            }
        }
        skipBlanks();
        if (m_pos != m_text.size())
            return fail("text after the arguments");
        return true;
    }

private:
    // Returns false so that a caller can write "return fail(...)" and pass the stop straight up.
    bool fail(const char* reason)
    {
        setError(m_error, reason);
        return false;
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The '\0' given at the end matches none of the characters the callers look for. A NUL byte in
    // the text gives the same result, so atEnd() is what tells the two apart.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    bool take(char c)
    {
        if (atEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }
    // Checks no word boundary: in "trueish" the word is taken, and the caller then refuses the 'i'
    // because it expects a comma or a closing bracket.
    bool takeWord(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }
    void skipBlanks()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_pos;
    }

    // Picks the reader from the first character, since each kind of JSON value starts differently.
    // Expects a freshly made value: only the fields belonging to the kind found are set.
    bool readValue(ScriptValue& value, int depth)
    {
        skipBlanks();
        if (atEnd())
            return fail("a value is missing");
        const char c = peek();
        if (c == '"') {
            value.kind = ScriptValue::Kind::String;
            return readString(value.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            value.kind = ScriptValue::Kind::Number;
            return readNumber(value);
        }
        if (c == '[' || c == '{') {
            if (depth >= kDeepestNesting)
                return fail("the arguments nest too deeply");
            // Only the kind is kept. The argument still takes its place in the list, so the
            // indexes of those after it do not shift.
            value.kind = c == '[' ? ScriptValue::Kind::Array : ScriptValue::Kind::Object;
            return c == '[' ? skipArray(depth) : skipObject(depth);
        }
        if (takeWord("true")) {
            value.kind = ScriptValue::Kind::Boolean;
            value.number = 1;
            return true;
        }
        if (takeWord("false")) {
            value.kind = ScriptValue::Kind::Boolean;
            return true;
        }
        if (takeWord("null")) {
            value.kind = ScriptValue::Kind::Null;
            return true;
        }
        return fail("not a JSON value");
    }

    // Nested arrays and objects are read for their syntax only: no method
    // takes one.
    bool skipArray(int depth)
    {
        take('[');
        skipBlanks();
        if (take(']'))
            return true;
        for (;;) {
            ScriptValue member;
            if (!readValue(member, depth + 1))
                return false;
            skipBlanks();
            if (take(']'))
                return true;
            if (!take(','))
                return fail("',' or ']' expected in an array");
        }
    }

    // Members are read and dropped, so a repeated name goes unnoticed. A name that readString
    // refuses is reported with the reason given here, which replaces the more exact one.
    bool skipObject(int depth)
    {
        take('{');
        skipBlanks();
        if (take('}'))
            return true;
        for (;;) {
            skipBlanks();
            std::string key;
            if (peek() != '"' || !readString(key))
                return fail("a member name expected in an object");
            skipBlanks();
            if (!take(':'))
                return fail("':' expected in an object");
            ScriptValue member;
            if (!readValue(member, depth + 1))
                return false;
            skipBlanks();
            if (take('}'))
                return true;
            if (!take(','))
                return fail("',' or '}' expected in an object");
        }
    }

    bool readHex4(uint32_t& code)
    {
        if (m_pos + 4 > m_text.size())
            return fail("a \\u escape is cut short");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(m_text[m_pos + i]);
            if (digit < 0)
                return fail("a \\u escape holds a non-hexadecimal digit");
            code = (code << 4) | static_cast<uint32_t>(digit);
        }
        m_pos += 4;
        return true;
    }

    // Leaves the decoded text in out as UTF-8, with the quotes removed and the escapes resolved.
    // After a failure out may hold the part read so far.
    bool readString(std::string& out)
    {
        take('"');
        out.clear();
        for (;;) {
            if (atEnd())
                return fail("a string is not closed");
            const char c = m_text[m_pos];
            if (c == '"') {
                ++m_pos;
                return true;
            }
            // The cast matters where char is signed: bytes from 0x80 up would compare as negative
            // and every non-ASCII character would be refused as a control character.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("a control character in a string");
            if (c != '\\') {
                // A whole UTF-8 sequence is copied at a time, so a malformed one is refused here
                // and never reaches an argument.
                const size_t length = utf8SequenceLength(m_text, m_pos);
                if (length == 0)
                    return fail("a string is not UTF-8");
                out.append(m_text.substr(m_pos, length));
                m_pos += length;
                continue;
            }
            ++m_pos;
            if (atEnd())
                return fail("a string ends in an escape");
            const char escape = m_text[m_pos++];
            switch (escape) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                uint32_t code = 0;
                if (!readHex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF && m_text.substr(m_pos, 2) == "\\u") {
                    const size_t mark = m_pos;
                    m_pos += 2;
                    uint32_t low = 0;
                    if (!readHex4(low))
                        return false;
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        // A high half without its low half; the escape after
                        // it is read on its own.
                        m_pos = mark;
                        code = 0xFFFD;
                    }
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    // A lone half of a pair (JSON.stringify writes these as
                    // escapes) stands for no character.
                    code = 0xFFFD;
                }
                appendUtf8(out, code);
                break;
            }
            default: return fail("an unknown escape in a string");
            }
        }
    }

    // Walks the JSON grammar first and converts afterwards, because from_chars alone would also
    // accept forms JSON forbids, such as "01" or "inf".
    bool readNumber(ScriptValue& value)
    {
        const size_t start = m_pos;
        take('-');
        if (take('0')) {
            // No leading zeros.
        } else if (!atEnd() && peek() >= '1' && peek() <= '9') {
            while (!atEnd() && peek() >= '0' && peek() <= '9')
                ++m_pos;
        } else {
            return fail("a number without digits");
        }
        if (take('.')) {
            if (atEnd() || peek() < '0' || peek() > '9')
                return fail("a number without digits after its point");
            while (!atEnd() && peek() >= '0' && peek() <= '9')
                ++m_pos;
        }
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (atEnd() || peek() < '0' || peek() > '9')
                return fail("a number without digits in its exponent");
            while (!atEnd() && peek() >= '0' && peek() <= '9')
                ++m_pos;
        }
        // The spelling is kept beside the double, so ScriptArguments::text returns a number just
        // as the page wrote it: "1.50" stays "1.50".
        value.text = std::string(m_text.substr(start, m_pos - start));
        // Too large for a double reads as infinity (clamped later), too
        // small as 0.
        double number = 0;
        // from_chars ignores the locale, so the point is read as a decimal point whatever language
        // the application runs in.
        const auto [end, status] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), number);
        if (status == std::errc::result_out_of_range) {
            const size_t exponent = value.text.find_first_of("eE");
            const bool tiny = exponent != std::string::npos && value.text[exponent + 1] == '-';
            const bool negative = value.text[0] == '-';
            number = tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
        } else if (status != std::errc() || end != value.text.data() + value.text.size()) {
            return fail("a number that cannot be read");
        }
        value.number = number;
        return true;
    }

    std::string_view m_text;
    std::string* m_error;
    // Never passes the end of m_text: it moves only over characters known to be there. The substr
    // calls rely on this, since substr throws for a start beyond the end.
    size_t m_pos = 0;
};

} // namespace

// Null for an index outside the list, so a call with too few arguments is no error. The pointer
// leads into the list itself and is good only while that list lives unchanged.
const ScriptValue* ScriptArguments::at(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return &m_values[static_cast<size_t>(index)];
}

// Booleans, null, arrays and objects give an empty text, the same as a missing argument; a caller
// that must tell them apart has to look at the kind through at().
std::string ScriptArguments::text(int index) const
{
    const ScriptValue* value = at(index);
    if (!value)
        return std::string();
    switch (value->kind) {
    case ScriptValue::Kind::String:
    case ScriptValue::Kind::Number: return value->text;
    default: return std::string();
    }
}

// Accepts a number or a text that starts with one: 3.9 gives 3 and "12px" gives 12. A boolean
// gives 0 even when true, although its number field is 1.
int ScriptArguments::integer(int index) const
{
    const ScriptValue* value = at(index);
    if (!value)
        return 0;
    switch (value->kind) {
    case ScriptValue::Kind::Number: return truncatedInteger(value->number);
    case ScriptValue::Kind::String: return leadingInteger(value->text);
    default: return 0;
    }
}

// Drops the fraction towards zero, so -3.9 gives -3. The range tests come before the cast because
// converting NaN or an out-of-range double to int is undefined in C++; infinities end at the
// limits too.
int truncatedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// Reads blanks, one optional sign and then digits, and ignores whatever follows: " -7px" gives -7.
// Without digits, as in "" or "-", the result is 0.
int leadingInteger(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r' ||
                                 text[pos] == '\f' || text[pos] == '\v'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Grown in 64 bits and clamped once past the int range.
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        // The cap is one above INT_MAX so that "-2147483648" still comes out exactly as INT_MIN;
        // the positive side loses the extra one below. Capping at each digit keeps the product far
        // inside 64 bits however long the text is.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// The call is assigned only after both name and body have been accepted, so on false it is left as
// it was.
bool decodeScriptCall(std::string_view encodedMethod, std::string_view body, ScriptCall& call, std::string* error)
{
    std::string method;
    for (size_t pos = 0; pos < encodedMethod.size(); ++pos) {
        const char c = encodedMethod[pos];
        if (c != '%') {
            method.push_back(c);
            continue;
        }
        // Both digits must exist before they are read: "%41" passes with its last digit at pos +
        // 2, "%4" is refused.
        if (pos + 2 >= encodedMethod.size()) {
            setError(error, "the method name ends in a cut escape");
            return false;
        }
        const int high = hexDigit(encodedMethod[pos + 1]);
        const int low = hexDigit(encodedMethod[pos + 2]);
        if (high < 0 || low < 0) {
            setError(error, "the method name holds a bad escape");
            return false;
        }
        method.push_back(static_cast<char>(high * 16 + low));
        pos += 2;
    }
    if (method.empty()) {
        setError(error, "the call names no method");
        return false;
    }
    // Checked after decoding, because one character may be spread over several escapes: "%C3%A9"
    // is two bytes that are valid only together. "%00" is refused here as well.
    if (!isValidUtf8(method) || method.find('\0') != std::string::npos) {
        setError(error, "the method name is not UTF-8 text");
        return false;
    }

    std::vector<ScriptValue> values;
    // An empty or blank body counts as a call without arguments, the same as "[]"; the reader
    // itself would refuse it for lacking the array.
    bool blank = true;
    for (char c : body)
        blank = blank && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (!blank) {
        JsonReader reader(body, error);
        if (!reader.readArguments(values))
            return false;
    }
    call.method = std::move(method);
    call.arguments = ScriptArguments(std::move(values));
    return true;
}

std::string jsonString(std::string_view utf8)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t pos = 0; pos < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[pos]);
        const size_t length = utf8SequenceLength(utf8, pos);
        if (length == 0) {
            out += "\\ufffd";
            ++pos;
            continue;
        }
        // Past this point c is a single-byte character, so the switch below has to deal with ASCII
        // only.
        if (length > 1) {
            out.append(utf8.substr(pos, length));
            pos += length;
            continue;
        }
        ++pos;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out += "\"";
    return out;
}

// An object rather than a bare string keeps no answer apart from an empty one: "{}" against
// {"value":""}.
std::string encodeScriptAnswer(const std::optional<std::string>& value)
{
    if (!value)
        return "{}";
    return "{\"value\":" + jsonString(*value) + "}";
}
