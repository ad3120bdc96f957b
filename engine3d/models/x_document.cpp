/*
 * Turns the token stream of an X file into a tree of XObject values. parseXDocument checks the
 * header, inflates a compressed body, and hands the bytes to an XTokenizer, which a DocumentParser
 * reads one token ahead. parse walks the top level: template declarations are skipped, and each
 * data object is read recursively by parseObject, with braces inside an object read as references.
 * The first error stops every loop, and error() reports it together with the tokenizer's position.
 */
#include "engine3d/models/x_document.h"

namespace engine3d::models {
namespace {

// Deeper nesting than any exporter writes; a limit keeps a hostile file off the stack.
constexpr int kMaxDepth = 64;

class DocumentParser {
  public:
    // Loads the first token, so current_ is valid before parse starts.
    explicit DocumentParser(XTokenizer &tokens) : tokens_(tokens) { advance(); }

    bool parse(XDocument &document) {
        // Separators between top-level objects are skipped. Any other stray token ends the parse,
        // because failHere makes ok() false.
        while (ok() && current_.kind != XTokenKind::End) {
            if (current_.kind == XTokenKind::Template) {
                skipTemplate();
            } else if (current_.kind == XTokenKind::Name) {
                XObject object;
                if (!parseObject(object, 0))
                    break;
                document.objects.push_back(std::move(object));
            } else if (current_.kind == XTokenKind::Separator) {
                advance();
            } else {
                failHere("a data object was expected");
            }
        }
        return ok();
    }

    const std::string &error() const { return error_; }

  private:
    bool ok() const { return error_.empty(); }

    void advance() {
        current_ = tokens_.next();
        // An Error token from the tokenizer becomes the parser's error, which every loop tests
        // through ok().
        if (current_.kind == XTokenKind::Error)
            error_ = current_.text + " (" + tokens_.where() + ")";
    }

    void failHere(const std::string &why) {
        // Only the first reason is kept, so later failures do not hide the one that caused them.
        if (ok())
            error_ = why + " (" + tokens_.where() + ")";
    }

    bool expect(XTokenKind kind, const char *what) {
        if (current_.kind != kind) {
            failHere(std::string(what) + " was expected");
            return false;
        }
        advance();
        return true;
    }

    void skipTemplate() {
        // Steps past the template keyword. Braces are then counted, and the brace that brings the
        // depth back to zero (or below, for a stray close) ends the declaration.
        advance();
        int depth = 0;
        while (ok() && current_.kind != XTokenKind::End) {
            if (current_.kind == XTokenKind::OpenBrace)
                ++depth;
            else if (current_.kind == XTokenKind::CloseBrace && --depth <= 0) {
                advance();
                return;
            }
            advance();
        }
        failHere("a template declaration is not closed");
    }

    // At the template name: name [object name] { [guid] members and children }.
    bool parseObject(XObject &object, int depth) {
        // Each nested object adds one level of recursion, so the limit bounds stack use.
        if (depth > kMaxDepth) {
            failHere("data objects are nested too deeply");
            return false;
        }
        object.type = current_.text;
        advance();
        if (current_.kind == XTokenKind::Name) {
            object.name = current_.text;
            advance();
        }
        // A GUID may stand before the opening brace or just after it; both are consumed and
        // neither is stored.
        if (current_.kind == XTokenKind::Guid)
            advance();
        if (!expect(XTokenKind::OpenBrace, "an opening brace"))
            return false;
        if (current_.kind == XTokenKind::Guid)
            advance();
        while (ok()) {
            switch (current_.kind) {
            case XTokenKind::CloseBrace:
                advance();
                return true;
            case XTokenKind::Number:
                // When the tokenizer sees more numbers ahead than the spare capacity holds, the
                // vector grows once for the whole run instead of growing repeatedly.
                if (const size_t ahead = tokens_.numbersAhead();
                    object.numbers.capacity() - object.numbers.size() < ahead)
                    object.numbers.reserve(object.numbers.size() + ahead + 1);
                object.numbers.push_back(current_.number);
                advance();
                break;
            case XTokenKind::String:
                // Moving out is fine, because the next advance replaces current_.
                object.strings.push_back(std::move(current_.text));
                advance();
                break;
            case XTokenKind::Separator:
            case XTokenKind::Guid:
            case XTokenKind::Other:
                advance();
                break;
            case XTokenKind::OpenBrace:
                if (!parseReference(object))
                    return false;
                break;
            case XTokenKind::Name: {
                XObject child;
                if (!parseObject(child, depth + 1))
                    return false;
                object.children.push_back(std::move(child));
                break;
            }
            case XTokenKind::End:
                failHere("the file ends inside a data object");
                return false;
            default:
                failHere("unexpected token in a data object");
                return false;
            }
        }
        // Reached only when advance has recorded a tokenizer error.
        return false;
    }

    // At "{": a reference "{ name [guid] }" (a GUID alone names nothing and is dropped).
    bool parseReference(XObject &parent) {
        advance();
        XObject reference;
        if (current_.kind == XTokenKind::Name) {
            reference.name = current_.text;
            advance();
        }
        if (current_.kind == XTokenKind::Guid)
            advance();
        if (!expect(XTokenKind::CloseBrace, "a closing brace after a reference"))
            return false;
        // The reference object keeps an empty type, which is what isReference tests. One without a
        // name is dropped.
        if (!reference.name.empty())
            parent.children.push_back(std::move(reference));
        return true;
    }

    XTokenizer &tokens_;
    XToken current_;
    std::string error_;
};

} // namespace

bool parseXDocument(std::string_view bytes, XDocument &document, std::string &error) {
    if (!readXHeader(bytes, document.header)) {
        error = "not an X file (the header is missing or unknown)";
        return false;
    }
    std::string inflated;
    if (document.header.compressed) {
        if (!inflateXBody(bytes, inflated, error))
            return false;
        // `bytes` now views `inflated`. The tokenizer and parser are locals that end with this
        // call, and XObject copies its text into its own strings, so nothing refers to the buffer
        // afterwards.
        bytes = inflated;
    }
    XTokenizer tokens(bytes, document.header);
    DocumentParser parser(tokens);
    if (!parser.parse(document)) {
        error = parser.error();
        return false;
    }
    return true;
}

} // namespace engine3d::models
