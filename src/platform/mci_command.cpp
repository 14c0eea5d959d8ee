// SPDX-License-Identifier: Zlib
#include "platform/mci_command.h"

#include <vector>

namespace {

// The quotes are stripped from the text, so the flag is what still tells a quoted word from a bare
// one.
struct Token {
    std::string text;
    bool quoted = false;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits on blanks. A quoted word runs from one double quote to the next and
// must stand alone: no quote inside a bare word, a blank or the end right
// after the closing quote, and never an empty pair.
MciError tokenize(std::string_view s, std::vector<Token>* out) {
    size_t i = 0;
    while (true) {
        while (i < s.size() && is_blank(s[i])) ++i;
        // Blanks are skipped before this test, so trailing blanks, or a text of blanks alone, end
        // the split without an error.
        if (i == s.size()) return MCI_OK;
        Token t;
        if (s[i] == '"') {
            // There is no escape for a quote inside a quoted word. Blanks are kept: open "a b.mid"
            // alias m gives four words, the second being a b.mid.
            const size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos || close == i + 1) return MCI_ERR_SYNTAX;
            if (close + 1 < s.size() && !is_blank(s[close + 1])) return MCI_ERR_SYNTAX;
            t.text = std::string(s.substr(i + 1, close - i - 1));
            t.quoted = true;
            i = close + 1;
        } else {
            const size_t start = i;
            while (i < s.size() && !is_blank(s[i])) {
                if (s[i] == '"') return MCI_ERR_SYNTAX;
                ++i;
            }
            t.text = std::string(s.substr(start, i - start));
        }
        out->push_back(std::move(t));
    }
}

// Changes ASCII letters only, whatever the locale, and leaves bytes of other encodings as they
// are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The word must be given in lower case. A quoted word is no keyword, whatever it spells.
bool is_keyword(const Token& t, const char* word) { return !t.quoted && lower(t.text) == word; }

// Ten digits at most keep the sum far inside 64 bits, so the range test afterwards is reliable:
// 4294967295 passes, 4294967296 does not. Leading zeros count towards the ten. On failure *out is
// left alone.
bool parse_ms(const std::string& s, uint32_t* out) {
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

// Fills a local command and moves it to *out at the very end, so a failed parse leaves the
// caller's command untouched.
MciError parse_mci_command(std::string_view text, MciCommand* out) {
    if (text.size() > kMaxMciCommandLength) return MCI_ERR_TOO_LONG;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // refused as control characters.
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return MCI_ERR_SYNTAX;
    std::vector<Token> words;
    if (MciError e = tokenize(text, &words)) return e;
    if (words.empty()) return MCI_ERR_SYNTAX;

    MciCommand cmd;
    const Token& verb = words[0];
    if (is_keyword(verb, "open")) cmd.verb = MciVerb::open;
    else if (is_keyword(verb, "play")) cmd.verb = MciVerb::play;
    else if (is_keyword(verb, "close")) cmd.verb = MciVerb::close;
    else return MCI_ERR_UNKNOWN_COMMAND;

    if (words.size() < 2) return MCI_ERR_MISSING_VALUE;
    // Taken as it stands, quoted or bare, even if it spells a keyword: in "play from" the device
    // is named from.
    cmd.device = words[1].text;

    bool seen_type = false, seen_alias = false;
    // After verb and device come pairs of keyword and value: in "play m from 500" the keyword is
    // word 2 and its value word 3.
    for (size_t i = 2; i < words.size(); i += 2) {
        const Token& key = words[i];
        // Which keywords count depends on the verb. close accepts none, so any word after its
        // device is a bad keyword.
        const bool is_type = cmd.verb == MciVerb::open && is_keyword(key, "type");
        const bool is_alias = cmd.verb == MciVerb::open && is_keyword(key, "alias");
        const bool is_from = cmd.verb == MciVerb::play && is_keyword(key, "from");
        if (!(is_type || is_alias || is_from)) return MCI_ERR_BAD_KEYWORD;
        if ((is_type && seen_type) || (is_alias && seen_alias) || (is_from && cmd.has_from))
            return MCI_ERR_BAD_KEYWORD;
        // Checked after the keyword itself, so an unknown last word is reported as a bad keyword,
        // not as a missing value.
        if (i + 1 == words.size()) return MCI_ERR_MISSING_VALUE;
        const Token& value = words[i + 1];
        if (is_type) {
            seen_type = true;
            if (value.quoted) return MCI_ERR_BAD_TYPE;
            // The type is compared and stored in lower case, while device and alias keep their
            // spelling.
            cmd.type = lower(value.text);
            if (cmd.type != "mpegvideo" && cmd.type != "sequencer") return MCI_ERR_BAD_TYPE;
        } else if (is_alias) {
            seen_alias = true;
            cmd.alias = value.text;
        } else {
            if (value.quoted || !parse_ms(value.text, &cmd.from_ms)) return MCI_ERR_BAD_NUMBER;
            cmd.has_from = true;
        }
    }
    *out = std::move(cmd);
    return MCI_OK;
}

MciError parse_mci_request(const char* command, char* ret, uint32_t ret_len, MciCommand* out) {
    // Emptied before anything can fail, so the caller finds a terminated string whatever the
    // result. A null or zero-length buffer is allowed.
    if (ret && ret_len > 0) ret[0] = '\0';
    // Must precede the call below: building a string_view from a null pointer is undefined.
    if (!command) return MCI_ERR_SYNTAX;
    return parse_mci_command(command, out);
}

// Takes a plain number, so values outside the list are allowed and get the last text. The results
// are string literals; the caller must not free them.
const char* mci_error_text(uint32_t error) {
    switch (error) {
        case MCI_OK: return "no error";
        case MCI_ERR_SYNTAX: return "malformed command";
        case MCI_ERR_UNKNOWN_COMMAND: return "unknown command";
        case MCI_ERR_BAD_KEYWORD: return "unexpected or repeated keyword";
        case MCI_ERR_MISSING_VALUE: return "keyword without a value";
        case MCI_ERR_BAD_NUMBER: return "not a whole number";
        case MCI_ERR_BAD_TYPE: return "unsupported device type";
        case MCI_ERR_FILE_NOT_FOUND: return "file not found";
        case MCI_ERR_BAD_FILE: return "not a playable MIDI file";
        case MCI_ERR_ALIAS_IN_USE: return "alias already in use";
        case MCI_ERR_NOT_OPEN: return "device not open";
        case MCI_ERR_NO_SOUNDFONT: return "SoundFont not found";
        case MCI_ERR_NO_DEVICE: return "no synthesizer or audio output";
        case MCI_ERR_TOO_LONG: return "command too long";
        case MCI_ERR_OUT_OF_RANGE: return "position past the end of the piece";
    }
    return "unknown error";
}
