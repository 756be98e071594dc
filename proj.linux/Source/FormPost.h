#pragma once
// A POST request loaded in the web view. The web view loads requests by
// address only, so a URL-encoded body is turned into a small page holding
// a form with one hidden field per "name=value" pair that submits itself
// (method POST, UTF-8) once loaded; with the target's origin as the page's
// base address the form posts exactly those fields, form-encoded, with no
// Referer, and the page the site answers replaces it. The page leaves no history entry of
// its own (the web view keeps none for pages it is handed as text), so the
// answer comes after the page shown before, as a loaded request would.
//
// What the form cannot carry: a value's bare line feeds or carriage
// returns arrive as CR LF (the form encoding's rule), and bytes that are
// not UTF-8 (and NUL) arrive as U+FFFD.
//
// Pure functions: no I/O, safe on any thread.

#include <string>
#include <vector>

struct FormField {
    std::string name;
    std::string value;
};

// The body's "name=value" pairs in order, split at '&' and at the first
// '=', each side percent-decoded ("+" stays "+"; a malformed escape is
// kept as it stands). Empty pairs are skipped; a pair without '=' has an
// empty value. A body that is not valid UTF-8 gives no fields.
std::vector<FormField> formFieldsFromBody(const std::string& body);

// "scheme://host[:port]/" of an http or https address (originOfParts, with
// a '/'); false (origin untouched) for any other address.
bool addressOrigin(const std::string& address, std::string& origin);

// The text with every byte that starts no valid UTF-8 sequence, and NUL,
// as U+FFFD (what a page would make of it anyway).
std::string validUtf8(const std::string& text);

// Text safe inside HTML text and quoted attribute values.
std::string htmlEscape(const std::string& text);
// Text from outside as it may stand in a page: escaped, and every byte that
// starts no valid UTF-8 sequence (and NUL) shown as U+FFFD.
std::string htmlText(const std::string& text);

// The page that posts the fields to the address when loaded. `shown`, when
// not empty, is the page's one line of (HTML) text, what shows while the
// answer is on its way; otherwise the page is blank.
std::string formPostPage(const std::string& address, const std::vector<FormField>& fields,
                         const std::string& shown = {});
