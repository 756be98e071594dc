/*
 * Turns a form-encoded request body and a target address into an HTML page that submits itself.
 * formFieldsFromBody cuts the body into fields, and formPostPage writes them out, passing the
 * address, names and values through htmlText so that a quote or '<' in them stays part of the
 * attribute. htmlText replaces bad bytes with validUtf8 first and then escapes the result. No
 * state is kept between calls.
 */
#include "FormPost.h"

#include "WFUrl.h"
#include "WFUtf8.h"

std::string validUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = utf8SequenceLength(text, pos);
        // Only one byte is given up at a time, so reading picks up again at the very next byte: a
        // stray 0xFF before "A" becomes U+FFFD and then "A".
        if (length == 0 || text[pos] == '\0') {
            out += "\xEF\xBF\xBD";
            ++pos;
            continue;
        }
        out.append(text, pos, length);
        pos += length;
    }
    return out;
}

namespace {

std::string decoded(const std::string& text)
{
    std::string out;
    // When percentDecode fails, the whole text comes back undecoded, not the part decoded so far.
    return percentDecode(text, out) ? out : text;
}

} // namespace

std::vector<FormField> formFieldsFromBody(const std::string& body)
{
    std::vector<FormField> fields;
    if (!isValidUtf8(body))
        return fields;
    size_t start = 0;
    // With "a=1&" the last round starts at 4, the body's size, where substr still gives an empty
    // pair; start then becomes 5 and the loop ends.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            FormField field;
            // Decoding comes after the splitting, so "a=b%26c" stays one field with the value
            // "b&c".
            field.name = decoded(pair.substr(0, equals));
            field.value = equals == std::string::npos ? std::string() : decoded(pair.substr(equals + 1));
            fields.push_back(std::move(field));
        }
        start = end + 1;
    }
    return fields;
}

bool addressOrigin(const std::string& address, std::string& origin)
{
    WFUrlParts parts;
    if (!parseHttpUrl(address, parts))
        return false;
    origin = originOfParts(parts) + "/";
    return true;
}

std::string htmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        // Line breaks go in as character references because an HTML parser turns a raw carriage
        // return into a line feed.
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string htmlText(const std::string& text)
{
    return htmlEscape(validUtf8(text));
}

std::string formPostPage(const std::string& address, const std::vector<FormField>& fields, const std::string& shown)
{
    // The post says nothing of the page it came from (the page's own
    // address is the application's, not the site's).
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"referrer\" "
                       "content=\"no-referrer\"><title></title></head><body>\n";
    // Unlike the fields, this text goes in as markup, so the caller must already have escaped it.
    if (!shown.empty())
        page += shown + "\n";
    page += "<form id=\"post\" method=\"post\" enctype=\"application/x-www-form-urlencoded\" "
            "accept-charset=\"UTF-8\" action=\"" +
            htmlText(address) + "\">\n";
    for (const FormField& field : fields)
        page += "<input type=\"hidden\" name=\"" + htmlText(field.name) + "\" value=\"" + htmlText(field.value) + "\">\n";
    // The page itself leaves no history entry. Submitted once it has loaded
    // (a submission during the load would replace the page shown before),
    // the answer follows the page the user came from, and going back returns
    // there without posting again.
    page += "</form>\n<script>addEventListener(\"load\", function() { setTimeout(function() { "
            "document.getElementById(\"post\").submit(); }, 0); });</script>\n</body></html>\n";
    return page;
}
