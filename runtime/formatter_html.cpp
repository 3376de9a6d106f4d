// The HTML subset of the formatter: tags, attributes, and the named and
// numeric character entities. Entity replacement texts come from the
// character map file; without one the host translates the character code.
#include "formatter.h"

#include "charmap.h"
#include "formatter_internal.h"
#include "host_channel.h"

#include <cstdlib>
#include <cstring>

namespace {

// The name in place rather than pointed at: a table without pointers needs
// no relocation at every start.
struct NamedEntity {
    // The name is stored inline and must hold the longest name ("thetasym", eight letters) plus
    // the NUL. find_entity reads that NUL through candidate[length] to reject longer names.
    char name[9];
    // This is the character code. Several names can share one code (ldq and ldquo, emdash and
    // mdash), and only the first of them in table order holds that code's replacement text.
    int code;
};

// Sorted by name, byte order (upper case first), for the binary search. The
// HTML 4.0 character entities (nbsp as the hard blank) and the Central
// European letters and punctuation names games use.
constexpr NamedEntity named_entities[] = {
    {"AElig", 198}, {"Aacute", 193}, {"Abreve", 258}, {"Acirc", 194}, {"Agrave", 192},
    {"Alpha", 913}, {"Aogon", 260}, {"Aring", 197}, {"Atilde", 195}, {"Auml", 196}, {"Beta", 914},
    {"Cacute", 262}, {"Ccaron", 268}, {"Ccedil", 199}, {"Chi", 935}, {"Dagger", 8225},
    {"Dcaron", 270}, {"Delta", 916}, {"Dstrok", 272}, {"ETH", 208}, {"Eacute", 201},
    {"Ecaron", 282}, {"Ecirc", 202}, {"Egrave", 200}, {"Eogon", 280}, {"Epsilon", 917},
    {"Eta", 919}, {"Euml", 203}, {"Gamma", 915}, {"Iacute", 205}, {"Icirc", 206}, {"Igrave", 204},
    {"Iota", 921}, {"Iuml", 207}, {"Kappa", 922}, {"Lacute", 313}, {"Lambda", 923},
    {"Lcaron", 317}, {"Lstrok", 321}, {"Mu", 924}, {"Nacute", 323}, {"Ncaron", 327},
    {"Ntilde", 209}, {"Nu", 925}, {"OElig", 338}, {"Oacute", 211}, {"Ocirc", 212}, {"Odblac", 336},
    {"Ograve", 210}, {"Omega", 937}, {"Omicron", 927}, {"Oslash", 216}, {"Otilde", 213},
    {"Ouml", 214}, {"Phi", 934}, {"Pi", 928}, {"Prime", 8243}, {"Psi", 936}, {"Racute", 340},
    {"Rcaron", 344}, {"Rho", 929}, {"Sacute", 346}, {"Scaron", 352}, {"Scedil", 350},
    {"Sigma", 931}, {"THORN", 222}, {"Tau", 932}, {"Tcaron", 356}, {"Tcedil", 354}, {"Theta", 920},
    {"Uacute", 218}, {"Ucirc", 219}, {"Udblac", 368}, {"Ugrave", 217}, {"Upsilon", 933},
    {"Uring", 366}, {"Uuml", 220}, {"Xi", 926}, {"Yacute", 221}, {"Yuml", 376}, {"Zacute", 377},
    {"Zcaron", 381}, {"Zdot", 379}, {"Zeta", 918}, {"aacute", 225}, {"abreve", 259},
    {"acirc", 226}, {"acute", 180}, {"aelig", 230}, {"agrave", 224}, {"alefsym", 8501},
    {"alpha", 945}, {"amp", 38}, {"and", 8743}, {"ang", 8736}, {"aogon", 261}, {"aring", 229},
    {"asymp", 8776}, {"atilde", 227}, {"auml", 228}, {"bdquo", 8222}, {"beta", 946},
    {"breve", 728}, {"brvbar", 166}, {"bull", 8226}, {"cacute", 263}, {"cap", 8745},
    {"caron", 711}, {"ccaron", 269}, {"ccedil", 231}, {"cedil", 184}, {"cent", 162}, {"chi", 967},
    {"circ", 710}, {"clubs", 9827}, {"cong", 8773}, {"copy", 169}, {"crarr", 8629}, {"cup", 8746},
    {"curren", 164}, {"dArr", 8659}, {"dagger", 8224}, {"darr", 8595}, {"dblac", 733},
    {"dcaron", 271}, {"deg", 176}, {"delta", 948}, {"diams", 9830}, {"divide", 247}, {"dot", 729},
    {"dstrok", 273}, {"eacute", 233}, {"ecaron", 283}, {"ecirc", 234}, {"egrave", 232},
    {"emdash", 8212}, {"empty", 8709}, {"endash", 8211}, {"eogon", 281}, {"epsilon", 949},
    {"equiv", 8801}, {"eta", 951}, {"eth", 240}, {"euml", 235}, {"exist", 8707}, {"fnof", 402},
    {"forall", 8704}, {"frac12", 189}, {"frac14", 188}, {"frac34", 190}, {"frasl", 8260},
    {"gamma", 947}, {"ge", 8805}, {"gt", 62}, {"hArr", 8660}, {"harr", 8596}, {"hearts", 9829},
    {"hellip", 8230}, {"iacute", 237}, {"icirc", 238}, {"iexcl", 161}, {"igrave", 236},
    {"image", 8465}, {"infin", 8734}, {"int", 8747}, {"iota", 953}, {"iquest", 191},
    {"isin", 8712}, {"iuml", 239}, {"kappa", 954}, {"lArr", 8656}, {"lacute", 314},
    {"lambda", 955}, {"lang", 9001}, {"laquo", 171}, {"larr", 8592}, {"lcaron", 318},
    {"lceil", 8968}, {"ldq", 8220}, {"ldquo", 8220}, {"le", 8804}, {"lfloor", 8970},
    {"lowast", 8727}, {"loz", 9674}, {"lsaquo", 8249}, {"lsq", 8216}, {"lsquo", 8216},
    {"lstrok", 322}, {"lt", 60}, {"macr", 175}, {"mdash", 8212}, {"micro", 181}, {"middot", 183},
    {"minus", 8722}, {"mu", 956}, {"nabla", 8711}, {"nacute", 324}, {"nbsp", 26}, {"ncaron", 328},
    {"ndash", 8211}, {"ne", 8800}, {"ni", 8715}, {"not", 172}, {"notin", 8713}, {"nsub", 8836},
    {"ntilde", 241}, {"nu", 957}, {"oacute", 243}, {"ocirc", 244}, {"odblac", 337}, {"oelig", 339},
    {"ogon", 731}, {"ograve", 242}, {"oline", 8254}, {"omega", 969}, {"omicron", 959},
    {"oplus", 8853}, {"or", 8744}, {"ordf", 170}, {"ordm", 186}, {"oslash", 248}, {"otilde", 245},
    {"otimes", 8855}, {"ouml", 246}, {"para", 182}, {"part", 8706}, {"permil", 8240},
    {"perp", 8869}, {"phi", 966}, {"pi", 960}, {"piv", 982}, {"plusmn", 177}, {"pound", 163},
    {"prime", 8242}, {"prod", 8719}, {"prop", 8733}, {"psi", 968}, {"quot", 34}, {"rArr", 8658},
    {"racute", 341}, {"radic", 8730}, {"rang", 9002}, {"raquo", 187}, {"rarr", 8594},
    {"rcaron", 345}, {"rceil", 8969}, {"rdq", 8221}, {"rdquo", 8221}, {"real", 8476}, {"reg", 174},
    {"rfloor", 8971}, {"rho", 961}, {"rsaquo", 8250}, {"rsq", 8217}, {"rsquo", 8217},
    {"sacute", 347}, {"sbquo", 8218}, {"scaron", 353}, {"scedil", 351}, {"sdot", 8901},
    {"sect", 167}, {"shy", 173}, {"sigma", 963}, {"sigmaf", 962}, {"sim", 8764}, {"spades", 9824},
    {"sub", 8834}, {"sube", 8838}, {"sum", 8721}, {"sup", 8835}, {"sup1", 185}, {"sup2", 178},
    {"sup3", 179}, {"supe", 8839}, {"szlig", 223}, {"tau", 964}, {"tcaron", 357}, {"tcedil", 355},
    {"there4", 8756}, {"theta", 952}, {"thetasym", 977}, {"thorn", 254}, {"tilde", 732},
    {"times", 215}, {"trade", 8482}, {"uArr", 8657}, {"uacute", 250}, {"uarr", 8593},
    {"ucirc", 251}, {"udblac", 369}, {"ugrave", 249}, {"uml", 168}, {"upsih", 978},
    {"upsilon", 965}, {"uring", 367}, {"uuml", 252}, {"weierp", 8472}, {"xi", 958},
    {"yacute", 253}, {"yen", 165}, {"yuml", 255}, {"zacute", 378}, {"zcaron", 382}, {"zdot", 380},
    {"zeta", 950},
};
// The count is taken from the initializer, so adding a name only needs the sorted order kept.
constexpr int NAMED_ENTITY_COUNT = sizeof named_entities / sizeof named_entities[0];

// Replacement texts set from a character map, by index into the table above.
struct EntityText {
    // The stored length is at most OUT_ENTITY_TEXT_MAX, because out_set_entity_text cuts the text
    // to that.
    std::uint8_t length = 0;
    // This flag separates an empty replacement text from none: a set slot with length 0 produces
    // no bytes instead of falling back to the host.
    bool set = false;
    char text[OUT_ENTITY_TEXT_MAX + 1] = {};
};
// There is one slot per entry of named_entities, with the same index. Only the first entry of each
// code is ever written, since out_set_entity_text picks its slot through first_entity_with_code.
EntityText entity_texts[NAMED_ENTITY_COUNT];
// Whether any slot was set since the last clearing: a start clears the
// table, and clearing one never written to would only bring its pages in.
bool entity_texts_written = false;

// This is a case-sensitive binary search for a name that is not NUL-terminated. strncmp compares
// only `length` bytes, so an equal prefix of a longer candidate counts as greater. For example,
// "l" of length 1 against "lt" gives 0, but candidate[1] is 't', so the search moves left.
int find_entity(const char* name, std::size_t length)
{
    int low = 0;
    int high = NAMED_ENTITY_COUNT - 1;
    while (low <= high) {
        int middle = low + (high - low) / 2;
        const char* candidate = named_entities[middle].name;
        int order = std::strncmp(candidate, name, length);
        if (order == 0 && candidate[length] != '\0')
            order = 1;  // the candidate is longer
        if (order == 0)
            return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // A name that is not found makes out_decode_entity give up, so the '&' and the name stay as
    // plain text.
    return -1;
}

// This is a linear scan that returns the lowest index with the code. Because the table is sorted
// by name, "emdash" comes before "mdash" and "ldq" before "ldquo", and those slots carry the text
// for both names of each pair.
int first_entity_with_code(int code)
{
    for (int i = 0; i < NAMED_ENTITY_COUNT; ++i)
        if (named_entities[i].code == code)
            return i;
    return -1;
}

// The bytes for a character code: the first entity with that code that has a
// replacement text gives it, otherwise the host translates the code.
void code_bytes(int code, int entity, char* out, std::size_t size)
{
    // A code that is not in the table (entity < 0) goes straight to the host. Otherwise the text
    // is cut twice: to OUT_ENTITY_TEXT_MAX, and to the caller's size minus one byte for the NUL.
    // For example, a 5-byte text with size 4 copies 3 bytes.
    if (entity >= 0 && entity_texts[entity].set) {
        std::size_t n = entity_texts[entity].length;
        if (n > OUT_ENTITY_TEXT_MAX)
            n = OUT_ENTITY_TEXT_MAX;
        if (n > size - 1)
            n = size - 1;
        std::memcpy(out, entity_texts[entity].text, n);
        out[n] = '\0';
        return;
    }
    host_translate_entity(code, out, size);
}

// These are ASCII-only tests that do not depend on the locale: bytes above 127 never count as
// letters or digits, so they end an entity name or an attribute name.
bool is_ascii_alnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Compares a name given by length with a NUL-terminated literal, lower-casing only the name's
// ASCII capitals. "BR" matches "br", and the lengths must be equal, so "brx" does not. The literal
// must be lower case or nothing matches it.
bool same_name(const char* a, std::size_t length, const char* b)
{
    std::size_t n = std::strlen(b);
    if (n != length)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i])
            return false;
    }
    return true;
}

// Codes beyond any character are clamped so that long digit runs cannot
// overflow; the host then has no byte for them.
constexpr long ENTITY_CODE_LIMIT = 0x110000;

// The bytes go out without charmap_output, unlike the alt text in apply_attribute.
void write_bytes_raw(OutputStream* s, const char* bytes)
{
    for (; *bytes; ++bytes)
        out_char(s, static_cast<std::uint8_t>(*bytes));
}

// `kind` is the pending_break value set by br: 1 ends the current line, 2 adds a blank line, and 0
// does nothing.
void break_line_now(OutputStream* s, int kind)
{
    if (kind == 1)
        out_flush_line(s, OUT_FLUSH_LINE_END);
    else if (kind == 2)
        out_stream_blank_line(s);
}

// img, sound, title and aboutbox are handled before the visibility test, so their counts stay
// balanced even inside hidden text. Every other tag is ignored while hidden_depth is above 0, and
// unknown tags do nothing.
void tag_action(OutputStream* s, const char* name, std::size_t length, bool closing)
{
    // `shown` is taken before title or aboutbox change hidden_depth.
    bool shown = s->hidden_depth == 0;
    if (same_name(name, length, "img") || same_name(name, length, "sound")) {
        // This flag lets a later alt attribute print; out_tag_byte clears it at the closing '>'. A
        // closing tag sets it as well.
        s->in_image = true;
    } else if (same_name(name, length, "title")) {
        if (!closing) {
            // Only the outermost opening title resets the buffer, so nested titles collect into
            // one text, which the host receives once when the outermost one closes.
            if (s->title_depth == 0)
                s->title_fill = 0;
            ++s->hidden_depth;
            ++s->title_depth;
        } else if (s->title_depth > 0) {
            --s->title_depth;
            if (s->hidden_depth > 0)
                --s->hidden_depth;
            if (s->title_depth == 0) {
                // out_add_title stops filling at OUT_TITLE_SIZE - 1, so the NUL always fits.
                s->title[s->title_fill] = '\0';
                host_set_title(s->title);
            }
        }
    } else if (same_name(name, length, "aboutbox")) {
        if (!closing)
            ++s->hidden_depth;
        else if (s->hidden_depth > 0)
            --s->hidden_depth;
    } else if (!shown) {
        return;
    } else if (same_name(name, length, "br")) {
        // On an empty line (line_length 0) br becomes a blank line (2), otherwise a line end (1).
        // Either is held until the tag's '>' so that a height attribute can change it first.
        s->pending_break = s->line_length == 0 ? 2 : 1;
    } else if (same_name(name, length, "p")) {
        out_stream_blank_line(s);
    } else if (same_name(name, length, "b") || same_name(name, length, "em")) {
        // b and em share one bit with no counting: in <b><em>x</em>y, the y is no longer bold.
        if (closing)
            s->current_attribute &= ~OUT_ATTR_BOLD;
        else
            s->current_attribute |= OUT_ATTR_BOLD;
    } else if (same_name(name, length, "i")) {
        if (closing)
            s->current_attribute &= ~OUT_ATTR_ITALIC;
        else
            s->current_attribute |= OUT_ATTR_ITALIC;
    } else if (same_name(name, length, "tab")) {
        out_stream_tab(s);
    } else if (same_name(name, length, "hr")) {
        out_flush_line(s, OUT_FLUSH_LINE_END);
        // After the current line ends, the rule is OUT_LINE_WIDTH - 1 underscores followed by a
        // blank line.
        for (int k = 0; k < OUT_LINE_WIDTH - 1; ++k)
            out_char(s, '_');
        out_stream_blank_line(s);
    } else if (same_name(name, length, "q")) {
        constexpr int LEFT_DOUBLE = 8220, LEFT_SINGLE = 8216;
        constexpr int RIGHT_DOUBLE = 8221, RIGHT_SINGLE = 8217;
        // Odd depths use double quotes and even depths use single ones: the outer q gets 8220, a
        // nested one 8216. A closing q reads the depth before lowering it so it matches its
        // opening; at depth 0 it gives the single right quote and the depth stays 0.
        if (!closing) {
            ++s->quote_depth;
            out_write_code(s, s->quote_depth % 2 ? LEFT_DOUBLE : LEFT_SINGLE);
        } else {
            out_write_code(s, s->quote_depth % 2 ? RIGHT_DOUBLE : RIGHT_SINGLE);
            if (s->quote_depth > 0)
                --s->quote_depth;
        }
    }
}

// Digits beyond this are not read: the value only counts blank lines.
constexpr long HEIGHT_LIMIT = 1000;

void apply_attribute(OutputStream* s, const char* name, std::size_t length, const char* value,
                     std::size_t value_length)
{
    // height acts only while a br is pending, as in <br height=3>. Digits are read until a
    // non-digit, and once the value reaches HEIGHT_LIMIT later digits are skipped, so "99999"
    // gives 9999.
    if (same_name(name, length, "height") && s->pending_break) {
        long height = 0;
        for (std::size_t k = 0; k < value_length && value[k] >= '0' && value[k] <= '9'; ++k)
            if (height < HEIGHT_LIMIT)
                height = height * 10 + (value[k] - '0');
        // A height of 0 turns a pending blank line into a plain line end, and 1 leaves the br as
        // it was. A height of 2 or more ends the line and writes that many blank lines at once,
        // then clears the pending break so the '>' adds nothing.
        if (height == 0) {
            s->pending_break = 1;
        } else if (height >= 2) {
            out_flush_line(s, OUT_FLUSH_LINE_END);
            for (long k = 0; k < height; ++k)
                out_stream_blank_line(s);
            s->pending_break = 0;
        }
    } else if (same_name(name, length, "alt") && s->in_image && s->hidden_depth == 0) {
        for (std::size_t k = 0; k < value_length; ++k)
            out_char(s, charmap_output(static_cast<std::uint8_t>(value[k])));
    }
}

} // namespace

// Records the replacement text for a character code; a code that no name in the table carries is
// ignored. The text is cut to OUT_ENTITY_TEXT_MAX, and a later call for the same code replaces it.
void out_set_entity_text(int code, const char* text, std::size_t length)
{
    int entity = first_entity_with_code(code);
    if (entity < 0)
        return;
    if (length > OUT_ENTITY_TEXT_MAX)
        length = OUT_ENTITY_TEXT_MAX;
    EntityText& slot = entity_texts[entity];
    // The source needs no NUL; exactly `length` bytes are copied and the terminator is added here.
    std::memcpy(slot.text, text, length);
    slot.text[length] = '\0';
    slot.length = static_cast<std::uint8_t>(length);
    slot.set = true;
    entity_texts_written = true;
}

// Returns every code to host translation; if nothing was written since the last clearing, the
// table is left untouched.
void out_clear_entity_texts()
{
    if (!entity_texts_written)
        return;
    for (EntityText& slot : entity_texts)
        slot = EntityText{};
    entity_texts_written = false;
}

// The buffer holds the longest replacement text plus its NUL, and host_translate_entity is given
// the same size. This is how the q tag's quotes are written.
void out_write_code(OutputStream* s, int code)
{
    char bytes[OUT_ENTITY_TEXT_MAX + 1];
    code_bytes(code, first_entity_with_code(code), bytes, sizeof bytes);
    write_bytes_raw(s, bytes);
}

// Numeric forms are "&#65;" (decimal) and "&#x41;" (hex). The ';' is optional, and numeric codes
// always go to the host, never to replacement texts. Each digit re-clamps the code to
// ENTITY_CODE_LIMIT, so any run of digits stays within int.
bool out_decode_entity(const char* text, std::size_t length, std::size_t* pos, char* out,
                       std::size_t out_size)
{
    std::size_t j = *pos + 1;
    if (j < length && text[j] == '#') {
        std::size_t k = j + 1;
        // Only a lower-case 'x' selects hex: in "&#X41" the 'X' is not a digit, no digits are
        // read, and the entity fails.
        bool hex = k < length && text[k] == 'x';
        if (hex)
            ++k;
        std::size_t digits = k;
        long code = 0;
        for (; k < length; ++k) {
            char c = text[k];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            code = code * (hex ? 16 : 10) + digit;
            if (code > ENTITY_CODE_LIMIT)
                code = ENTITY_CODE_LIMIT;
        }
        // "&#;" or "&#x" without digits fails, leaving *pos unchanged.
        if (k == digits)
            return false;
        if (k < length && text[k] == ';')
            ++k;
        host_translate_entity(static_cast<int>(code), out, out_size);
        *pos = k;
        return true;
    }
    std::size_t k = j;
    // A name is letters and digits, at most OUT_ENTITY_NAME_MAX of them, matched case-sensitively:
    // "&Eacute;" and "&eacute;" are different names.
    while (k < length && k - j < OUT_ENTITY_NAME_MAX && is_ascii_alnum(text[k]))
        ++k;
    if (k == j)
        return false;
    // The whole run is looked up, with no shorter match tried: "&ampx" reads "ampx", fails, and
    // stays as text.
    int entity = find_entity(text + j, k - j);
    if (entity < 0)
        return false;
    if (k < length && text[k] == ';')
        ++k;
    // Texts are given per character code, so every name of the code uses it
    // (a map's text for 8212 serves both &mdash; and &emdash;).
    int code = named_entities[entity].code;
    // The first entry for the code is looked up again, rather than the found `entity`, so that
    // every name of the code uses the one shared text.
    code_bytes(code, first_entity_with_code(code), out, out_size);
    *pos = k;
    return true;
}

// After the '<', an optional '/' or '\\' marks a closing tag. The name runs to whitespace or '>',
// whatever its bytes, so "<br/>" yields the name "br/", which matches no tag.
void out_start_tag(OutputStream* s, const char* text, std::size_t length, std::size_t* pos)
{
    std::size_t j = *pos + 1;
    bool closing = false;
    if (j < length && (text[j] == '/' || text[j] == '\\')) {
        closing = true;
        ++j;
    }
    std::size_t name = j;
    while (j < length && !out_is_space(static_cast<std::uint8_t>(text[j])) && text[j] != '>')
        ++j;
    std::size_t name_length = j - name;
    // A longer name is compared by its first OUT_TAG_NAME_MAX bytes only, but *pos still moves
    // past all of it.
    if (name_length > OUT_TAG_NAME_MAX)
        name_length = OUT_TAG_NAME_MAX;
    // From here until '>', the rest of the tag goes through out_tag_byte. The state lives in the
    // stream, so a tag can continue into the next text.
    s->tag_state = OUT_TAG_INSIDE;
    tag_action(s, text + name, name_length, closing);
    *pos = j;
}

// Takes one step inside a tag. In a quoted state, bytes are skipped up to the matching quote. A
// quote that does not follow '=' also opens a quoted state.
void out_tag_byte(OutputStream* s, const char* text, std::size_t length, std::size_t* pos)
{
    std::size_t i = *pos;
    char c = text[i];
    if (s->tag_state == OUT_TAG_SINGLE_QUOTED || s->tag_state == OUT_TAG_DOUBLE_QUOTED) {
        if (c == (s->tag_state == OUT_TAG_SINGLE_QUOTED ? '\'' : '"'))
            s->tag_state = OUT_TAG_INSIDE;
        *pos = i + 1;
        return;
    }
    if (c == '"' || c == '\'') {
        s->tag_state = c == '"' ? OUT_TAG_DOUBLE_QUOTED : OUT_TAG_SINGLE_QUOTED;
        *pos = i + 1;
        return;
    }
    // '>' reads and clears the pending break, drops the image flag and leaves the tag before
    // break_line_now writes anything.
    if (c == '>') {
        int pending = s->pending_break;
        s->pending_break = 0;
        s->in_image = false;
        s->tag_state = OUT_TAG_NONE;
        *pos = i + 1;
        break_line_now(s, pending);
        return;
    }
    // Bytes that cannot start an attribute name (spaces, '/', digits) are skipped one at a time.
    if (!is_ascii_alpha(c)) {
        *pos = i + 1;
        return;
    }
    std::size_t name = i;
    while (i < length && is_ascii_alnum(text[i]))
        ++i;
    std::size_t name_length = i - name;
    std::size_t k = i;
    while (k < length && out_is_space(static_cast<std::uint8_t>(text[k])))
        ++k;
    // A name without '=' is passed over with no action; *pos stops after the name.
    if (k >= length || text[k] != '=') {
        *pos = i;
        return;
    }
    ++k;
    while (k < length && out_is_space(static_cast<std::uint8_t>(text[k])))
        ++k;
    // A quoted value is applied only when its closing quote lies in this text. For example,
    // height="3" calls apply_attribute with "height" and "3".
    if (k < length && (text[k] == '"' || text[k] == '\'')) {
        char quote = text[k++];
        std::size_t value = k;
        while (k < length && text[k] != quote)
            ++k;
        // Here the attribute is never applied; the rest of the value is skipped in the quoted
        // state.
        if (k == length) {
            // The text ends inside the value: the next text goes on inside it.
            s->tag_state = quote == '"' ? OUT_TAG_DOUBLE_QUOTED : OUT_TAG_SINGLE_QUOTED;
            *pos = k;
            return;
        }
        apply_attribute(s, text + name, name_length, text + value, k - value);
        *pos = k + 1;
        return;
    }
    // An unquoted value is letters and digits only: height=3> gives "3", and height=-3 gives an
    // empty value, read as height 0.
    std::size_t value = k;
    while (k < length && is_ascii_alnum(text[k]))
        ++k;
    apply_attribute(s, text + name, name_length, text + value, k - value);
    *pos = k;
}

void out_add_title(OutputStream* s, const char* bytes, std::size_t length)
{
    // Bytes beyond OUT_TITLE_SIZE - 1 are dropped, leaving room for the NUL that tag_action
    // writes.
    for (std::size_t k = 0; k < length && s->title_fill < OUT_TITLE_SIZE - 1; ++k)
        s->title[s->title_fill++] = bytes[k];
}
