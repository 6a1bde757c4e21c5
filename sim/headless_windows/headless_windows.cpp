// The headless Windows stand-in: a reader for the subset of resource-script
// syntax our dialog templates use, dialogs whose controls answer the dialog
// item messages as Windows does, the key table and keyboard-event queue, and
// a canvas that records what is drawn into the render window.
#include "sim/headless_windows/headless_windows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>

namespace {

// ---- Window and control constants not needed by the autopilot itself ------
constexpr UINT kWmInitDialog = 0x0110;
constexpr DWORD kWsBorder = 0x00800000u;
constexpr DWORD kWsGroup = 0x00020000u;
constexpr DWORD kWsCaption = 0x00C00000u;
constexpr DWORD kDsSetFont = 0x00000040u;
constexpr DWORD kButtonTypeMask = 0x0000000Fu;
constexpr DWORD kBsDefPushButton = 0x00000001u;
constexpr DWORD kBsCheckBox = 0x00000002u;
constexpr DWORD kBsGroupBox = 0x00000007u;
constexpr DWORD kComboTypeMask = 0x00000003u;
constexpr DWORD kCbsSimple = 0x00000001u;
constexpr DWORD kCbsDropDownList = 0x00000003u;
constexpr COLORREF kClrInvalid = 0xFFFFFFFFu;
constexpr COLORREF kWhite = 0x00FFFFFFu;
constexpr int kStockObjectCount = 20; // WHITE_BRUSH 0 .. DC_PEN 19 (9 unused)
constexpr int kStockWhitePen = 6;
constexpr int kStockBlackPen = 7;
constexpr int kStockNullPen = 8;
constexpr int kPsNull = 5;
constexpr std::size_t kRecordReserve = 8192;  // canvas and key records kept without reallocating
constexpr std::size_t kTextReserve = 256;     // control text kept without reallocating

// Style names a script may use without defining them (values as Windows has them).
const std::unordered_map<std::string, long long>& builtinSymbols() {
    static const std::unordered_map<std::string, long long> table = {
        {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
        {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
        {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
        {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
        {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
        {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
        {"WS_EX_TOPMOST", 0x00000008}, {"WS_EX_TRANSPARENT", 0x00000020},
        {"WS_EX_TOOLWINDOW", 0x00000080}, {"WS_EX_CLIENTEDGE", 0x00000200},
        {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
        {"DS_CENTER", 0x0800},
        {"BS_PUSHBUTTON", 0x00}, {"BS_DEFPUSHBUTTON", 0x01}, {"BS_CHECKBOX", 0x02},
        {"BS_AUTOCHECKBOX", 0x03}, {"BS_RADIOBUTTON", 0x04}, {"BS_3STATE", 0x05},
        {"BS_AUTO3STATE", 0x06}, {"BS_GROUPBOX", 0x07}, {"BS_AUTORADIOBUTTON", 0x09},
        {"BS_PUSHLIKE", 0x1000},
        {"ES_LEFT", 0x0000}, {"ES_CENTER", 0x0001}, {"ES_RIGHT", 0x0002}, {"ES_MULTILINE", 0x0004},
        {"ES_AUTOVSCROLL", 0x0040}, {"ES_AUTOHSCROLL", 0x0080}, {"ES_READONLY", 0x0800},
        {"ES_NUMBER", 0x2000},
        {"CBS_SIMPLE", 0x0001}, {"CBS_DROPDOWN", 0x0002}, {"CBS_DROPDOWNLIST", 0x0003},
        {"CBS_AUTOHSCROLL", 0x0040}, {"CBS_SORT", 0x0100}, {"CBS_HASSTRINGS", 0x0200},
        {"SS_LEFT", 0x0000}, {"SS_CENTER", 0x0001}, {"SS_RIGHT", 0x0002},
        {"IDOK", 1}, {"IDCANCEL", 2}, {"IDC_STATIC", -1},
    };
    return table;
}

bool iequals(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// Parses a C integer literal (decimal, hex, octal; U/L suffixes allowed).
std::optional<long long> parseInteger(const std::string& text) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    std::size_t end = 0;
    long long value = 0;
    try {
        value = static_cast<long long>(std::stoull(text, &end, 0));
    } catch (...) {
        return std::nullopt;
    }
    for (std::size_t i = end; i < text.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (c != 'L' && c != 'U') {
            return std::nullopt;
        }
    }
    return value;
}

// ---- Resource-script reader ------------------------------------------------

struct Token {
    enum Kind { Word, Number, String, Punct, End } kind = End;
    std::string text;
    int line = 0;
};

class ScriptReader {
public:
    explicit ScriptReader(std::string directory) : directory_(std::move(directory)) {}

    // Reads a script file; false with error() set when it cannot be read or parsed.
    bool read(const std::string& path, std::vector<HeadlessWindows::DialogTemplate>& out) {
        std::string source;
        if (!readFile(path, source)) {
            error_ = "cannot read resource script " + path;
            return false;
        }
        if (!tokenize(source, true)) {
            return false;
        }
        return parse(out);
    }
    const std::string& error() const { return error_; }

private:
    std::string directory_;
    std::string error_;
    std::map<std::string, std::string> macros_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;

    static bool readFile(const std::string& path, std::string& out) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return false;
        }
        std::ostringstream buffer;
        buffer << in.rdbuf();
        out = buffer.str();
        return true;
    }

    bool fail(const std::string& message, int line) {
        error_ = "resource script line " + std::to_string(line) + ": " + message;
        return false;
    }

    // Handles one preprocessor line: #define is remembered, #include "x" of a
    // header beside the script contributes its #defines, the rest is ignored
    // (the guards in our script only restate values Windows already has).
    bool directive(const std::string& lineText, int line) {
        std::istringstream in(lineText.substr(lineText.find('#') + 1));
        std::string word;
        in >> word;
        if (word == "define") {
            std::string name;
            in >> name;
            std::string value;
            std::getline(in, value);
            const auto first = value.find_first_not_of(" \t");
            value = first == std::string::npos ? std::string() : value.substr(first);
            while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) {
                value.pop_back();
            }
            if (!name.empty() && name.find('(') == std::string::npos) {
                macros_[name] = value;
            }
        } else if (word == "include") {
            std::string rest;
            std::getline(in, rest);
            const auto open = rest.find('"');
            const auto close = open == std::string::npos ? open : rest.find('"', open + 1);
            if (open != std::string::npos && close != std::string::npos) {
                const std::string header = directory_ + rest.substr(open + 1, close - open - 1);
                std::string text;
                if (!readFile(header, text)) {
                    return fail("cannot read included file " + header, line);
                }
                // Only the header's directives count; it holds no templates.
                std::vector<Token> saved;
                saved.swap(tokens_);
                const bool ok = tokenize(text, false);
                tokens_.swap(saved);
                return ok;
            }
            // <windows.h> and other system headers: their names are built in.
        }
        return true;
    }

    bool tokenize(const std::string& src, bool keepTokens) {
        int line = 1;
        std::size_t i = 0;
        bool lineStart = true;
        while (i < src.size()) {
            const char c = src[i];
            if (c == '\n') {
                ++line;
                ++i;
                lineStart = true;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
                while (i < src.size() && src[i] != '\n') {
                    ++i;
                }
                continue;
            }
            if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
                i += 2;
                while (i + 1 < src.size() && !(src[i] == '*' && src[i + 1] == '/')) {
                    line += src[i] == '\n' ? 1 : 0;
                    ++i;
                }
                i += 2;
                continue;
            }
            if (c == '#' && lineStart) {
                std::size_t end = src.find('\n', i);
                if (end == std::string::npos) {
                    end = src.size();
                }
                std::string text = src.substr(i, end - i);
                // Drop a trailing comment from the directive.
                const auto comment = text.find("//");
                if (comment != std::string::npos) {
                    text.erase(comment);
                }
                if (!directive(text, line)) {
                    return false;
                }
                i = end;
                continue;
            }
            lineStart = false;
            Token token;
            token.line = line;
            if (c == '"') {
                ++i;
                while (true) {
                    if (i >= src.size() || src[i] == '\n') {
                        return fail("unterminated string", line);
                    }
                    if (src[i] == '"') {
                        if (i + 1 < src.size() && src[i + 1] == '"') { // "" stands for one quote
                            token.text.push_back('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (src[i] == '\\' && i + 1 < src.size()) {
                        const char e = src[i + 1];
                        token.text.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                        i += 2;
                        continue;
                    }
                    token.text.push_back(src[i++]);
                }
                token.kind = Token::String;
            } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
                while (i < src.size() && (std::isalnum(static_cast<unsigned char>(src[i])) || src[i] == '_')) {
                    token.text.push_back(src[i++]);
                }
                token.kind = std::isdigit(static_cast<unsigned char>(c)) ? Token::Number : Token::Word;
            } else {
                token.text = std::string(1, c);
                token.kind = Token::Punct;
                ++i;
            }
            if (keepTokens) {
                tokens_.push_back(std::move(token));
            }
        }
        return true;
    }

    const Token& peek(std::size_t ahead = 0) const {
        static const Token end{};
        return pos_ + ahead < tokens_.size() ? tokens_[pos_ + ahead] : end;
    }
    int currentLine() const {
        return peek().kind == Token::End ? (tokens_.empty() ? 0 : tokens_.back().line) : peek().line;
    }
    bool isPunct(const char* p) const { return peek().kind == Token::Punct && peek().text == p; }
    bool isKeyword(const char* k) const { return peek().kind == Token::Word && upper(peek().text) == k; }
    bool accept(const char* p) {
        if (isPunct(p)) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool expect(const char* p) {
        if (accept(p)) {
            return true;
        }
        return fail(std::string("expected '") + p + "'", currentLine());
    }

    // A symbol's value: a macro (expanded recursively) or a built-in name.
    std::optional<long long> symbol(const std::string& name, int depth = 0) {
        if (depth > 16) {
            return std::nullopt;
        }
        const auto macro = macros_.find(name);
        if (macro != macros_.end()) {
            std::string v = macro->second;
            v.erase(std::remove_if(v.begin(), v.end(), [](char ch) { return ch == '(' || ch == ')' || ch == ' '; }),
                    v.end());
            bool negative = false;
            if (!v.empty() && v[0] == '-') {
                negative = true;
                v.erase(0, 1);
            }
            std::optional<long long> value = parseInteger(v);
            if (!value) {
                value = symbol(v, depth + 1);
            }
            if (value && negative) {
                *value = -*value;
            }
            return value;
        }
        const auto builtin = builtinSymbols().find(name);
        if (builtin != builtinSymbols().end()) {
            return builtin->second;
        }
        return std::nullopt;
    }

    // primary: number | name | ( expr ) | - primary | ~ primary
    std::optional<long long> primary() {
        const Token& t = peek();
        if (accept("-")) {
            const auto v = primary();
            return v ? std::optional<long long>(-*v) : std::nullopt;
        }
        if (accept("~")) {
            const auto v = primary();
            return v ? std::optional<long long>(~*v) : std::nullopt;
        }
        if (accept("(")) {
            const auto v = expression();
            if (!v || !expect(")")) {
                return std::nullopt;
            }
            return v;
        }
        if (t.kind == Token::Number) {
            const auto v = parseInteger(t.text);
            if (!v) {
                fail("bad number " + t.text, t.line);
                return std::nullopt;
            }
            ++pos_;
            return v;
        }
        if (t.kind == Token::Word) {
            const auto v = symbol(t.text);
            if (!v) {
                fail("unknown symbol " + t.text, t.line);
                return std::nullopt;
            }
            ++pos_;
            return v;
        }
        fail("expected a number", t.line);
        return std::nullopt;
    }

    // expr: primary { ('|' | '+') primary }
    std::optional<long long> expression() {
        auto v = primary();
        while (v && (isPunct("|") || isPunct("+"))) {
            const bool orOp = peek().text == "|";
            ++pos_;
            const auto rhs = primary();
            if (!rhs) {
                return std::nullopt;
            }
            v = orOp ? (*v | *rhs) : (*v + *rhs);
        }
        return v;
    }

    // A style as the resource compiler builds it: the defaults of the
    // statement, each term ORed in and each NOT term cleared, left to right.
    std::optional<DWORD> styleExpression(DWORD start) {
        DWORD value = start;
        while (true) {
            bool negate = false;
            if (isKeyword("NOT")) {
                negate = true;
                ++pos_;
            }
            const auto term = primary();
            if (!term) {
                return std::nullopt;
            }
            const auto bits = static_cast<DWORD>(*term);
            value = negate ? (value & ~bits) : (value | bits);
            if (!accept("|")) {
                return value;
            }
        }
    }

    std::optional<int> integer() {
        const auto v = expression();
        if (!v) {
            return std::nullopt;
        }
        return static_cast<int>(*v);
    }

    bool stringToken(std::string& out) {
        if (peek().kind != Token::String) {
            return fail("expected a string", currentLine());
        }
        out = peek().text;
        ++pos_;
        return true;
    }

    bool rectangle(int& x, int& y, int& w, int& h) {
        const auto vx = integer();
        if (!vx || !expect(",")) return false;
        const auto vy = integer();
        if (!vy || !expect(",")) return false;
        const auto vw = integer();
        if (!vw || !expect(",")) return false;
        const auto vh = integer();
        if (!vh) return false;
        x = *vx;
        y = *vy;
        w = *vw;
        h = *vh;
        return true;
    }

    // Optional ", style [, exstyle]" after a control's rectangle.
    bool trailingStyles(HeadlessWindows::ControlTemplate& c, DWORD defaults, bool& styleGiven) {
        styleGiven = false;
        if (!accept(",")) {
            c.style = defaults;
            return true;
        }
        styleGiven = true;
        const auto style = styleExpression(defaults);
        if (!style) return false;
        c.style = *style;
        if (accept(",")) {
            const auto ex = styleExpression(0);
            if (!ex) return false;
            c.exStyle = *ex;
        }
        return true;
    }

    bool control(HeadlessWindows::DialogTemplate& dialog) {
        constexpr DWORD kChildVisible = WS_CHILD | WS_VISIBLE;
        HeadlessWindows::ControlTemplate c;
        c.kind = upper(peek().text);
        const int at = peek().line;
        ++pos_;
        const std::string& k = c.kind;
        if (k == "CONTROL") {
            // CONTROL text, id, class, style, x, y, w, h [, exstyle]
            if (!stringToken(c.text) || !expect(",")) return false;
            const auto id = integer();
            if (!id || !expect(",")) return false;
            c.id = *id;
            if (peek().kind == Token::String || peek().kind == Token::Word) {
                c.windowClass = peek().text;
                ++pos_;
            } else {
                return fail("expected a window class", at);
            }
            if (!expect(",")) return false;
            const auto style = styleExpression(kChildVisible);
            if (!style || !expect(",")) return false;
            c.style = *style;
            if (!rectangle(c.x, c.y, c.width, c.height)) return false;
            if (accept(",")) {
                const auto ex = styleExpression(0);
                if (!ex) return false;
                c.exStyle = *ex;
            }
        } else if (k == "PUSHBUTTON" || k == "DEFPUSHBUTTON" || k == "GROUPBOX" || k == "LTEXT" ||
                   k == "CTEXT" || k == "RTEXT" || k == "CHECKBOX" || k == "AUTOCHECKBOX") {
            // KIND text, id, x, y, w, h [, style [, exstyle]]
            if (!stringToken(c.text) || !expect(",")) return false;
            const auto id = integer();
            if (!id || !expect(",")) return false;
            c.id = *id;
            if (!rectangle(c.x, c.y, c.width, c.height)) return false;
            DWORD defaults = kChildVisible;
            if (k == "PUSHBUTTON") {
                defaults |= WS_TABSTOP;
            } else if (k == "DEFPUSHBUTTON") {
                defaults |= WS_TABSTOP | kBsDefPushButton;
            } else if (k == "GROUPBOX") {
                defaults |= kBsGroupBox;
            } else if (k == "CHECKBOX") {
                defaults |= WS_TABSTOP | kBsCheckBox;
            } else if (k == "AUTOCHECKBOX") {
                defaults |= WS_TABSTOP | BS_AUTOCHECKBOX;
            } else {
                defaults |= kWsGroup | (k == "CTEXT" ? 1u : k == "RTEXT" ? 2u : 0u);
            }
            c.windowClass = (k == "LTEXT" || k == "CTEXT" || k == "RTEXT") ? "Static" : "Button";
            bool given = false;
            if (!trailingStyles(c, defaults, given)) return false;
        } else if (k == "EDITTEXT" || k == "COMBOBOX") {
            // KIND id, x, y, w, h [, style [, exstyle]]
            const auto id = integer();
            if (!id || !expect(",")) return false;
            c.id = *id;
            if (!rectangle(c.x, c.y, c.width, c.height)) return false;
            const bool edit = k == "EDITTEXT";
            c.windowClass = edit ? "Edit" : "ComboBox";
            bool given = false;
            if (!trailingStyles(c, kChildVisible | (edit ? (WS_TABSTOP | kWsBorder) : 0u), given)) return false;
            if (!edit && (!given || (c.style & kComboTypeMask) == 0)) {
                // A combo without a type is a simple one; without a style it is also a tab stop.
                c.style |= kCbsSimple | (given ? 0u : WS_TABSTOP);
            }
        } else {
            return fail("unsupported control statement " + c.kind, at);
        }
        dialog.controls.push_back(std::move(c));
        return true;
    }

    bool dialogBlock(HeadlessWindows::DialogTemplate& d, bool extended) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!rectangle(x, y, w, h)) return false;
        d.x = x;
        d.y = y;
        d.width = w;
        d.height = h;
        if (extended && accept(",")) { // help id
            if (!integer()) return false;
        }
        bool styleGiven = false;
        bool hasCaption = false;
        bool hasFont = false;
        while (!isKeyword("BEGIN") && !isPunct("{")) {
            if (peek().kind == Token::End) {
                return fail("dialog without BEGIN", currentLine());
            }
            const std::string word = upper(peek().text);
            const int at = peek().line;
            ++pos_;
            if (word == "STYLE") {
                const auto s = styleExpression(0);
                if (!s) return false;
                d.style = *s;
                styleGiven = true;
            } else if (word == "EXSTYLE") {
                const auto s = styleExpression(0);
                if (!s) return false;
                d.exStyle = *s;
            } else if (word == "CAPTION") {
                if (!stringToken(d.caption)) return false;
                hasCaption = true;
            } else if (word == "FONT") {
                const auto size = integer();
                if (!size || !expect(",") || !stringToken(d.fontName)) return false;
                d.fontSize = *size;
                while (accept(",")) { // weight, italic, charset
                    if (!integer()) return false;
                }
                hasFont = true;
            } else if (word == "LANGUAGE") {
                if (!integer() || !expect(",") || !integer()) return false;
            } else if (word == "CHARACTERISTICS" || word == "VERSION") {
                if (!integer()) return false;
            } else {
                return fail("unsupported dialog statement " + word, at);
            }
        }
        ++pos_; // BEGIN or {
        if (!styleGiven) {
            d.style = WS_POPUP | kWsBorder | 0x00080000u; // the compiler's default: pop-up, border, system menu
        }
        if (hasCaption) {
            d.style |= kWsCaption;
        }
        if (hasFont) {
            d.style |= kDsSetFont;
        }
        while (!isKeyword("END") && !isPunct("}")) {
            if (peek().kind != Token::Word) {
                return fail("expected a control statement", currentLine());
            }
            if (!control(d)) return false;
        }
        ++pos_;
        return true;
    }

    bool parse(std::vector<HeadlessWindows::DialogTemplate>& out) {
        std::vector<HeadlessWindows::DialogTemplate> dialogs;
        while (peek().kind != Token::End) {
            if (isKeyword("LANGUAGE")) {
                ++pos_;
                if (!integer() || !expect(",") || !integer()) return false;
                continue;
            }
            const int at = peek().line;
            const auto id = primary();
            if (!id) return false;
            const bool ex = isKeyword("DIALOGEX");
            if (!ex && !isKeyword("DIALOG")) {
                return fail("only DIALOG and DIALOGEX resources are supported", at);
            }
            ++pos_;
            HeadlessWindows::DialogTemplate d;
            d.resourceId = static_cast<int>(*id);
            if (!dialogBlock(d, ex)) return false;
            dialogs.push_back(std::move(d));
        }
        out = std::move(dialogs);
        return true;
    }
};

} // namespace

// ---- Runtime state ----------------------------------------------------------

namespace {

// Window class of a control, worked out once from its template.
enum class ControlClass { Button, ComboBox, Edit, Other };

// Objects by handle, kept in a flat vector in the order they were made.
// Handles only grow (newHandle), so the vector stays sorted by handle and a
// lookup is a binary search; the host has a handful of each kind open, and
// the autopilot looks its drawing context and status window up many times a
// step.
template <typename H, typename T>
class HandleTable {
public:
    using Entry = std::pair<H, T>;
    T* find(H h) {
        // The newest object is the one most asked for (the render window's
        // drawing context, the status window opened last).
        if (!entries_.empty() && entries_.back().first == h) {
            return &entries_.back().second;
        }
        const auto it = lower(h);
        return it != entries_.end() && it->first == h ? &it->second : nullptr;
    }
    const T* find(H h) const { return const_cast<HandleTable*>(this)->find(h); }
    bool contains(H h) const { return find(h) != nullptr; }
    // A new handle, larger than every handle in the table.
    T& add(H h, T value) {
        entries_.emplace_back(h, std::move(value));
        return entries_.back().second;
    }
    bool erase(H h) {
        const auto it = lower(h);
        if (it == entries_.end() || it->first != h) {
            return false;
        }
        entries_.erase(it);
        return true;
    }
    std::size_t size() const { return entries_.size(); }
    typename std::vector<Entry>::iterator begin() { return entries_.begin(); }
    typename std::vector<Entry>::iterator end() { return entries_.end(); }
    typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }

private:
    static std::uintptr_t key(H h) { return reinterpret_cast<std::uintptr_t>(h); }
    typename std::vector<Entry>::iterator lower(H h) {
        return std::lower_bound(entries_.begin(), entries_.end(), key(h),
                                [](const Entry& e, std::uintptr_t k) { return key(e.first) < k; });
    }
    std::vector<Entry> entries_;
};

} // namespace

struct HeadlessWindows::Impl {
    TextWriteObserver textObserver = nullptr; // told of every dialog text write
    void* textObserverContext = nullptr;
    struct Control {
        const ControlTemplate* tmpl = nullptr;
        int id = -1;                         // tmpl->id, kept beside the text for the lookups
        ControlClass cls = ControlClass::Other;
        std::string text;
        WPARAM check = BST_UNCHECKED;
        bool highlighted = false;
        std::vector<std::string> items;
        int selection = -1;
        int writes = 0;
    };
    struct Dialog {
        int resourceId = 0;
        DLGPROC proc = nullptr;
        unsigned long long serial = 0;
        std::vector<Control> controls;
    };
    struct RenderWindow {
        int width = 0, height = 0;
    };
    struct DrawingContext {
        HWND window = nullptr;
        bool live = true;
        COLORREF text = 0;
        COLORREF background = kWhite;
        int mode = OPAQUE;
        HGDIOBJ pen = nullptr;
        HGDIOBJ brush = nullptr;
        HGDIOBJ other = nullptr;
        POINT position{0, 0};
    };
    struct Pen {
        int style = 0, width = 0;
        COLORREF color = 0;
    };

    std::vector<DialogTemplate> templates;
    bool loaded = false;
    std::string error;

    std::uintptr_t nextHandle = 0x10000;
    unsigned long long nextSerial = 1;
    // A dialog stays where it is while others open and close (as in the
    // map this replaced): its procedure may open another while one of its
    // controls is being handled.
    HandleTable<HWND, std::unique_ptr<Dialog>> dialogs;
    HandleTable<HWND, RenderWindow> renderWindows;
    HandleTable<HDC, DrawingContext> contexts;
    HandleTable<HGDIOBJ, Pen> pens;
    HGDIOBJ stock[kStockObjectCount] = {};

    bool keys[256] = {};
    std::vector<DrawCall> draws;

    template <typename H>
    H newHandle() {
        nextHandle += 0x10;
        return reinterpret_cast<H>(nextHandle);
    }

    Dialog* dialog(HWND h) {
        std::unique_ptr<Dialog>* d = dialogs.find(h);
        return d == nullptr ? nullptr : d->get();
    }
    const Dialog* dialog(HWND h) const { return const_cast<Impl*>(this)->dialog(h); }
    Control* control(HWND h, int id) {
        Dialog* d = dialog(h);
        if (d == nullptr || id == -1) {
            return nullptr;
        }
        for (Control& c : d->controls) {
            if (c.id == id) {
                return &c;
            }
        }
        return nullptr;
    }
    const Control* control(HWND h, int id) const { return const_cast<Impl*>(this)->control(h, id); }
    DrawingContext* liveContext(HDC dc) {
        DrawingContext* c = contexts.find(dc);
        return c == nullptr || !c->live ? nullptr : c;
    }
    const DrawingContext* anyContext(HDC dc) const { return contexts.find(dc); }
    int stockIndex(HGDIOBJ obj) const {
        for (int i = 0; i < kStockObjectCount; ++i) {
            if (stock[i] != nullptr && stock[i] == obj) {
                return i;
            }
        }
        return -1;
    }
    HGDIOBJ stockObject(int i) {
        if (i < 0 || i >= kStockObjectCount || i == 9) {
            return nullptr;
        }
        if (stock[i] == nullptr) {
            stock[i] = newHandle<HGDIOBJ>();
        }
        return stock[i];
    }
    void record(const DrawingContext& ctx, DrawCall::Kind kind, std::initializer_list<int> args) {
        DrawCall call{};
        call.kind = kind;
        int n = 0;
        for (int a : args) {
            call.args[n++] = a;
        }
        call.pen = ctx.pen;
        draws.push_back(call);
    }
};

namespace {
bool isClass(const HeadlessWindows::ControlTemplate& t, const char* cls) { return iequals(t.windowClass, cls); }
bool isButton(const HeadlessWindows::ControlTemplate& t) { return isClass(t, "Button"); }
bool isCombo(const HeadlessWindows::ControlTemplate& t) { return isClass(t, "ComboBox"); }
bool isEdit(const HeadlessWindows::ControlTemplate& t) { return isClass(t, "Edit"); }
ControlClass classOf(const HeadlessWindows::ControlTemplate& t) {
    return isButton(t) ? ControlClass::Button
           : isCombo(t) ? ControlClass::ComboBox
           : isEdit(t)  ? ControlClass::Edit
                        : ControlClass::Other;
}
} // namespace

HeadlessWindows::HeadlessWindows(const std::string& resourceScriptPath) : impl_(std::make_unique<Impl>()) {
    const auto slash = resourceScriptPath.find_last_of("/\\");
    ScriptReader reader(slash == std::string::npos ? std::string() : resourceScriptPath.substr(0, slash + 1));
    impl_->loaded = reader.read(resourceScriptPath, impl_->templates);
    if (!impl_->loaded) {
        impl_->templates.clear();
        impl_->error = reader.error();
    }
    impl_->draws.reserve(kRecordReserve);
}

HeadlessWindows::~HeadlessWindows() = default;

bool HeadlessWindows::loaded() const { return impl_->loaded; }
const std::string& HeadlessWindows::loadError() const { return impl_->error; }

const HeadlessWindows::DialogTemplate* HeadlessWindows::dialogTemplate(int resourceId) const {
    for (const DialogTemplate& t : impl_->templates) {
        if (t.resourceId == resourceId) {
            return &t;
        }
    }
    return nullptr;
}

bool HeadlessWindows::templateHasControl(int resourceId, int controlId) const {
    const DialogTemplate* t = dialogTemplate(resourceId);
    return t != nullptr && std::any_of(t->controls.begin(), t->controls.end(),
                                       [&](const ControlTemplate& c) { return c.id == controlId; });
}

// ---- Dialogs ----------------------------------------------------------------

HWND HeadlessWindows::createDialog(int resourceId, DLGPROC proc, void* context) {
    const DialogTemplate* t = dialogTemplate(resourceId);
    if (t == nullptr) {
        return nullptr;
    }
    const HWND handle = impl_->newHandle<HWND>();
    Impl::Dialog& d = *impl_->dialogs.add(handle, std::make_unique<Impl::Dialog>());
    d.resourceId = resourceId;
    d.proc = proc;
    d.serial = impl_->nextSerial++;
    d.controls.reserve(t->controls.size());
    for (const ControlTemplate& ct : t->controls) {
        Impl::Control c;
        c.tmpl = &ct;
        c.id = ct.id;
        c.cls = classOf(ct);
        c.text.reserve(kTextReserve);
        // Buttons and statics show their caption; edits and combos start empty.
        if (!isEdit(ct) && !isCombo(ct)) {
            c.text = ct.text;
        }
        d.controls.push_back(std::move(c));
    }
    // As Windows does before the dialog is shown; the context arrives in lParam.
    if (proc != nullptr) {
        proc(handle, kWmInitDialog, 0, reinterpret_cast<LPARAM>(context));
    }
    return handle;
}

bool HeadlessWindows::destroyDialog(HWND dialog) { return impl_->dialogs.erase(dialog); }

bool HeadlessWindows::isOpen(HWND dialog) const { return impl_->dialog(dialog) != nullptr; }

HWND HeadlessWindows::findDialog(int resourceId) const {
    HWND found = nullptr;
    unsigned long long newest = 0;
    for (const auto& [handle, d] : impl_->dialogs) {
        if (d->resourceId == resourceId && d->serial > newest) {
            newest = d->serial;
            found = handle;
        }
    }
    return found;
}

INT_PTR HeadlessWindows::sendMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const Impl::Dialog* d = impl_->dialog(dialog);
    if (d == nullptr || d->proc == nullptr) {
        return 0;
    }
    // The procedure may close its own dialog: nothing of it is touched afterwards.
    const DLGPROC proc = d->proc;
    return proc(dialog, message, wParam, lParam);
}

// ---- The pilot's actions ------------------------------------------------------

bool HeadlessWindows::click(HWND dialog, int controlId) {
    Impl::Control* c = impl_->control(dialog, controlId);
    if (c == nullptr || c->cls != ControlClass::Button) {
        return false;
    }
    const DWORD style = c->tmpl->style;
    // Group boxes take no clicks, nor do hidden or disabled buttons.
    if ((style & kButtonTypeMask) == kBsGroupBox || (style & WS_VISIBLE) == 0 || (style & 0x08000000u) != 0) {
        return false;
    }
    // Releasing the mouse ends the pushed look, then an automatic check box
    // toggles, then the parent hears of the click.
    c->highlighted = false;
    if ((style & kButtonTypeMask) == BS_AUTOCHECKBOX) {
        c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    }
    sendCommand(dialog, controlId, BN_CLICKED);
    return true;
}

bool HeadlessWindows::typeText(HWND dialog, int controlId, const std::string& text) {
    Impl::Control* c = impl_->control(dialog, controlId);
    if (c == nullptr) {
        return false;
    }
    const DWORD style = c->tmpl->style;
    if (c->cls == ControlClass::Edit) {
        if ((style & ES_READONLY) != 0) {
            return false;
        }
        c->text = text;
        return true;
    }
    if (c->cls == ControlClass::ComboBox && (style & kComboTypeMask) != kCbsDropDownList) {
        // Typing into a combo's edit leaves no list item selected.
        c->text = text;
        c->selection = -1;
        return true;
    }
    return false;
}

bool HeadlessWindows::chooseComboItem(HWND dialog, int controlId, int index) {
    Impl::Control* c = impl_->control(dialog, controlId);
    if (c == nullptr || c->cls != ControlClass::ComboBox || index < 0 || index >= static_cast<int>(c->items.size())) {
        return false;
    }
    c->selection = index;
    c->text = c->items[static_cast<std::size_t>(index)];
    sendCommand(dialog, controlId, CBN_SELENDOK);
    return true;
}

bool HeadlessWindows::chooseComboItem(HWND dialog, int controlId, const std::string& label) {
    const Impl::Control* c = impl_->control(dialog, controlId);
    if (c == nullptr) {
        return false;
    }
    const auto it = std::find(c->items.begin(), c->items.end(), label);
    if (it == c->items.end()) {
        return false;
    }
    return chooseComboItem(dialog, controlId, static_cast<int>(it - c->items.begin()));
}

INT_PTR HeadlessWindows::sendCommand(HWND dialog, int controlId, WORD notification) {
    return sendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(controlId), notification), 0);
}

// ---- Inspection ---------------------------------------------------------------

bool HeadlessWindows::hasControl(HWND dialog, int controlId) const {
    return impl_->control(dialog, controlId) != nullptr;
}

std::string HeadlessWindows::controlText(HWND dialog, int controlId) const {
    const Impl::Control* c = impl_->control(dialog, controlId);
    return c == nullptr ? std::string() : c->text;
}

const std::string* HeadlessWindows::controlTextIfAny(HWND dialog, int controlId) const {
    const Impl::Control* c = impl_->control(dialog, controlId);
    return c == nullptr ? nullptr : &c->text;
}

bool HeadlessWindows::isChecked(HWND dialog, int controlId) const {
    const Impl::Control* c = impl_->control(dialog, controlId);
    return c != nullptr && c->check == BST_CHECKED;
}

bool HeadlessWindows::isHighlighted(HWND dialog, int controlId) const {
    const Impl::Control* c = impl_->control(dialog, controlId);
    return c != nullptr && c->highlighted;
}

std::vector<std::string> HeadlessWindows::comboItems(HWND dialog, int controlId) const {
    const Impl::Control* c = impl_->control(dialog, controlId);
    return c == nullptr ? std::vector<std::string>() : c->items;
}

int HeadlessWindows::comboSelection(HWND dialog, int controlId) const {
    const Impl::Control* c = impl_->control(dialog, controlId);
    return c == nullptr ? -1 : c->selection;
}

int HeadlessWindows::textWriteCount(HWND dialog, int controlId) const {
    const Impl::Control* c = impl_->control(dialog, controlId);
    return c == nullptr ? 0 : c->writes;
}

// ---- Keyboard -------------------------------------------------------------------

void HeadlessWindows::setKeyDown(int virtualKey, bool down) {
    if (virtualKey >= 0 && virtualKey < 256) {
        impl_->keys[virtualKey] = down;
    }
}

// ---- Render window and canvas ------------------------------------------------------

HWND HeadlessWindows::createRenderWindow(int width, int height) {
    const HWND handle = impl_->newHandle<HWND>();
    impl_->renderWindows.add(handle, Impl::RenderWindow{width, height});
    return handle;
}

void HeadlessWindows::destroyRenderWindow(HWND window) {
    if (!impl_->renderWindows.erase(window)) {
        return;
    }
    // A window's drawing contexts go with it.
    for (auto& [dc, ctx] : impl_->contexts) {
        if (ctx.window == window) {
            ctx.live = false;
        }
    }
}

const std::vector<HeadlessWindows::DrawCall>& HeadlessWindows::drawCalls() const { return impl_->draws; }
void HeadlessWindows::clearDrawCalls() { impl_->draws.clear(); }

COLORREF HeadlessWindows::textColor(HDC dc) const {
    const Impl::DrawingContext* c = impl_->anyContext(dc);
    return c == nullptr ? kClrInvalid : c->text;
}

COLORREF HeadlessWindows::backgroundColor(HDC dc) const {
    const Impl::DrawingContext* c = impl_->anyContext(dc);
    return c == nullptr ? kClrInvalid : c->background;
}

int HeadlessWindows::backgroundMode(HDC dc) const {
    const Impl::DrawingContext* c = impl_->anyContext(dc);
    return c == nullptr ? 0 : c->mode;
}

HGDIOBJ HeadlessWindows::selectedPen(HDC dc) const {
    const Impl::DrawingContext* c = impl_->anyContext(dc);
    return c == nullptr ? nullptr : c->pen;
}

int HeadlessWindows::liveDrawingContexts() const {
    return static_cast<int>(std::count_if(impl_->contexts.begin(), impl_->contexts.end(),
                                          [](const auto& entry) { return entry.second.live; }));
}

int HeadlessWindows::livePens() const { return static_cast<int>(impl_->pens.size()); }

bool HeadlessWindows::penInfo(HGDIOBJ pen, int& style, int& width, COLORREF& color) const {
    if (const Impl::Pen* p = impl_->pens.find(pen); p != nullptr) {
        style = p->style;
        width = p->width;
        color = p->color;
        return true;
    }
    switch (impl_->stockIndex(pen)) {
    case kStockWhitePen: style = PS_SOLID; width = 1; color = kWhite; return true;
    case kStockBlackPen: style = PS_SOLID; width = 1; color = 0; return true;
    case kStockNullPen: style = kPsNull; width = 1; color = 0; return true;
    default: return false;
    }
}

// ---- WindowsBackend ----------------------------------------------------------------

LRESULT HeadlessWindows::sendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    Impl::Control* c = impl_->control(dlg, id);
    if (c == nullptr) {
        return 0;
    }
    if (c->cls == ControlClass::Button) {
        switch (msg) {
        case BM_SETSTATE: c->highlighted = wParam != 0; return 0;
        case BM_GETSTATE:
            return static_cast<LRESULT>(c->check) | (c->highlighted ? BST_PUSHED : 0);
        case BM_SETCHECK: c->check = wParam; return 0;
        case BM_GETCHECK: return static_cast<LRESULT>(c->check);
        default: return 0;
        }
    }
    if (c->cls == ControlClass::ComboBox) {
        switch (msg) {
        case CB_ADDSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            if (text == nullptr) {
                return CB_ERR;
            }
            c->items.emplace_back(text);
            return static_cast<LRESULT>(c->items.size() - 1);
        }
        case CB_SETCURSEL: {
            const auto count = static_cast<WPARAM>(c->items.size());
            if (wParam >= count) {
                c->selection = -1;
                c->text.clear();
                return CB_ERR;
            }
            c->selection = static_cast<int>(wParam);
            c->text = c->items[wParam];
            return static_cast<LRESULT>(wParam);
        }
        case CB_GETCURSEL: return c->selection < 0 ? CB_ERR : c->selection;
        case CB_RESETCONTENT:
            c->items.clear();
            c->selection = -1;
            c->text.clear();
            return 0;
        default: return 0;
        }
    }
    return 0;
}

UINT HeadlessWindows::getDlgItemText(HWND dlg, int id, LPSTR text, int cchMax) {
    if (text == nullptr || cchMax <= 0) {
        return 0;
    }
    const Impl::Control* c = impl_->control(dlg, id);
    if (c == nullptr) {
        text[0] = '\0';
        return 0;
    }
    const std::size_t n = std::min(c->text.size(), static_cast<std::size_t>(cchMax - 1));
    std::memcpy(text, c->text.data(), n);
    text[n] = '\0';
    return static_cast<UINT>(n);
}

BOOL HeadlessWindows::setDlgItemText(HWND dlg, int id, LPCSTR text) {
    Impl::Control* c = impl_->control(dlg, id);
    if (c == nullptr) {
        return FALSE;
    }
    c->text.assign(text == nullptr ? "" : text);
    ++c->writes;
    if (impl_->textObserver != nullptr) {
        impl_->textObserver(impl_->textObserverContext, dlg, id, c->text.c_str());
    }
    return TRUE;
}

void HeadlessWindows::setTextWriteObserver(TextWriteObserver observer, void* context) {
    impl_->textObserver = observer;
    impl_->textObserverContext = context;
}

SHORT HeadlessWindows::keyState(int vkey) {
    constexpr SHORT kDown = static_cast<SHORT>(0xFF80); // high-order bit set: the key is down
    return vkey >= 0 && vkey < 256 && impl_->keys[vkey] ? kDown : SHORT{0};
}

HDC HeadlessWindows::getDC(HWND wnd) {
    if (!impl_->renderWindows.contains(wnd) && impl_->dialog(wnd) == nullptr) {
        return nullptr;
    }
    const HDC dc = impl_->newHandle<HDC>();
    Impl::DrawingContext ctx;
    ctx.window = wnd;
    ctx.pen = impl_->stockObject(kStockBlackPen);
    ctx.brush = impl_->stockObject(0); // white brush
    impl_->contexts.add(dc, ctx);
    return dc;
}

int HeadlessWindows::releaseDC(HWND wnd, HDC dc) {
    Impl::DrawingContext* ctx = impl_->liveContext(dc);
    if (ctx == nullptr || ctx->window != wnd) {
        return 0;
    }
    ctx->live = false;
    return 1;
}

HPEN HeadlessWindows::createPen(int style, int width, COLORREF color) {
    const HPEN pen = impl_->newHandle<HPEN>();
    impl_->pens.add(pen, Impl::Pen{style, width, color});
    return pen;
}

HGDIOBJ HeadlessWindows::selectObject(HDC dc, HGDIOBJ obj) {
    Impl::DrawingContext* ctx = impl_->liveContext(dc);
    if (ctx == nullptr || obj == nullptr) {
        return nullptr;
    }
    HGDIOBJ previous = nullptr;
    const int stockIndex = impl_->stockIndex(obj);
    if (impl_->pens.contains(obj) || (stockIndex >= kStockWhitePen && stockIndex <= kStockNullPen) ||
        stockIndex == 19) {
        previous = ctx->pen;
        ctx->pen = obj;
    } else if (stockIndex >= 0 && (stockIndex <= 5 || stockIndex == 18)) {
        previous = ctx->brush;
        ctx->brush = obj;
    } else if (stockIndex >= 0) {
        previous = ctx->other;
        ctx->other = obj;
    }
    return previous;
}

BOOL HeadlessWindows::deleteObject(HGDIOBJ obj) {
    // As Windows does: a pen still selected into a drawing context is not
    // deleted (and leaks once the context is released).
    for (const auto& [dc, ctx] : impl_->contexts) {
        if (ctx.live && ctx.pen == obj && impl_->pens.contains(obj)) {
            return FALSE;
        }
    }
    if (impl_->pens.erase(obj)) {
        return TRUE;
    }
    // Deleting a stock object is allowed and does nothing.
    return impl_->stockIndex(obj) >= 0 ? TRUE : FALSE;
}

HGDIOBJ HeadlessWindows::stockObject(int i) { return impl_->stockObject(i); }

COLORREF HeadlessWindows::setTextColor(HDC dc, COLORREF c) {
    Impl::DrawingContext* ctx = impl_->liveContext(dc);
    if (ctx == nullptr) {
        return kClrInvalid;
    }
    const COLORREF previous = ctx->text;
    ctx->text = c;
    return previous;
}

COLORREF HeadlessWindows::setBkColor(HDC dc, COLORREF c) {
    Impl::DrawingContext* ctx = impl_->liveContext(dc);
    if (ctx == nullptr) {
        return kClrInvalid;
    }
    const COLORREF previous = ctx->background;
    ctx->background = c;
    return previous;
}

int HeadlessWindows::setBkMode(HDC dc, int mode) {
    Impl::DrawingContext* ctx = impl_->liveContext(dc);
    if (ctx == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) {
        return 0;
    }
    const int previous = ctx->mode;
    ctx->mode = mode;
    return previous;
}

BOOL HeadlessWindows::arc(HDC dc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    const Impl::DrawingContext* ctx = impl_->liveContext(dc);
    if (ctx == nullptr) {
        return FALSE;
    }
    impl_->record(*ctx, DrawCall::ArcCall, {x1, y1, x2, y2, x3, y3, x4, y4});
    return TRUE;
}

BOOL HeadlessWindows::moveToEx(HDC dc, int x, int y, LPPOINT prev) {
    Impl::DrawingContext* ctx = impl_->liveContext(dc);
    if (ctx == nullptr) {
        return FALSE;
    }
    if (prev != nullptr) {
        *prev = ctx->position;
    }
    ctx->position = POINT{x, y};
    impl_->record(*ctx, DrawCall::MoveToCall, {x, y});
    return TRUE;
}

BOOL HeadlessWindows::lineTo(HDC dc, int x, int y) {
    Impl::DrawingContext* ctx = impl_->liveContext(dc);
    if (ctx == nullptr) {
        return FALSE;
    }
    ctx->position = POINT{x, y};
    impl_->record(*ctx, DrawCall::LineToCall, {x, y});
    return TRUE;
}
