/*
 * Converts text between Unicode and GBK, derives pinyin initials and birth dates, and checks bytes
 * for valid UTF-8. A name code runs from MakeNameCode through ToGbk to GetPinyinInitials, which
 * works on the GBK codes and returns through FromGbk. Both conversions share Convert and differ in
 * how much bad input they skip and what they put in its place. No state is kept between calls, as
 * each conversion opens and closes its own iconv descriptor.
 */
#include "core/TextHelpers.h"

#include <QDate>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace core
{

namespace
{

// Area-position code (zone * 100 + position) at which each initial of the
// first-level characters begins; the first-level rows are sorted by reading.
struct Boundary {
    // Zone and position are the two GB2312 bytes less 0xA0 each. An entry holds up to the code
    // before the next one.
    int code;
    char letter;
};
// I, U and V are absent because no pinyin reading begins with them. The search in
// GetPinyinInitials needs ascending codes.
constexpr Boundary kFirstLevel[] = {
    {1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'}, {2433, 'G'}, {2594, 'H'},
    {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'}, {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'},
    {4027, 'R'}, {4086, 'S'}, {4390, 'T'}, {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'},
};

// The initials of the 3008 second-level characters, in code order: 32 rows
// (first byte 0xD8 to 0xF7) of 94 (second byte 0xA1 to 0xFE); "[" where a
// character has no common reading.
// clang-format off
constexpr char kSecondLevel[] =
    /* D8 */ "CJWGNSPGCGNE[Y[BTYYZDXYKYGT[JNNJQMBSGZSCYJSYY[PGKBZGY[YWJKGKLJYWKPJQHY[W[DZLSGMRYPYWWCCKZNKYYG"
    /* D9 */ "TTNJJNYKKZYTCJNMCYLQLYPYQFQRPZSLWBTGKJFYXJWZLTBNCXJJJJTXDTTSQZYCDXXHGCK[PHFFSS[YBGXLPPBYLL[HLX"
    /* DA */ "S[ZM[JHSOJNGHDZQYKLGJHSGQZHXQGKEZZWYSCSCJXYEYXADZPMDSSMZJZQJYZC[J[WQJBYZPXGZNZCPWHKXHQKMWFBPBY"
    /* DB */ "DTJZZKQHYLYGXFPTYJYYZPSZLFCHMQSHGMXXSXJ[[DCSBBQBEFSJYHXWGZKPYLQBGLDLCCTNMAYDDKSSNGYCSGXLYZAYBN"
    /* DC */ "PTSDKDYLHGYMYLCXPY[JNDQJWXQXFYYFJLEJPZRXCCQWQQSBNKYMGPLBMJRQCFLNYMYQMSQYRBCJTHZTQFRXQHXMJJCJLX"
    /* DD */ "QGJMSHZKBSWYEMYLTXFSYDSWLYCJQXSJNQBSCTYHBFTDCYZDJWYGHQFRXWCKQKXEBPTLPXJZSRMEBWHJLBJSLYYSMDXLCL"
    /* DE */ "QKXLHXJRZJMFQHXHWYWSBHTRXXGLHQHFNM[YKLDYXZPYLGG[MTCFPAJJZYLJTYANJGBJPLQGDZYQYAXBKYSECJSZNSLYZH"
    /* DF */ "SXLZCGHPXZHZNYTDSBCJKDLZAYFMYDLEBBGQYZKXGLDNDNYSKJSHDLYXBCGHXYPKDJMMZNGMMCLGWZSZXZJFZNMLZZTHCS"
    /* E0 */ "YDBDLLSCDDNLKJYKJSYCJLKWHQASDKNHCSGANHDAASHTCPLCPQYBSDMPJLPZJOQLCDHJJYSPRCHN[NNLHLYYQYHWZPTCZG"
    /* E1 */ "WWMZFFJQQQQYXACLBHKDJXDGMMYDJXZLLSYGXGKJRYWZWYCLZMSSJZLDBYD[FCXYHLXCHYZJQ[[QAGMNYXPFRKSSBJLYXY"
    /* E2 */ "SYGLNSCMHZWWMNZJJLXXHCHSY[[TTXRYCYXBYHCSMXJSZNPWGPXXTAYBGAJCXLY[DCCWZOCWKCCSBNHCPDYZNFCYYTYCKX"
    /* E3 */ "KYBSQKKYTQQXFCWCHCYKELZQBSQYJQCCLMTHSYWHMKTLKJLYCXWHEQQHTQH[PQ[QSCFYMNDMGBWHWLGSLLYSDLMLXPTHMJ"
    /* E4 */ "HWLJZYHZJXHTXJLHXRSWLWZJCBXMHZQXSDZPMGFCSGLSXYMJSHXPJXWMYQKSMYPLRTHBXFTPMHYXLCHLHLZYLXGSSSSTCL"
    /* E5 */ "SLDCLRPBHZHXYYFHB[GDMYCNQQWLQHJJ[YWJZYEJJDHPBLQXTQKWHLCHQXAGTLXLJXMSL[HTZKZJECXJCJNMFBY[SFYWYB"
    /* E6 */ "JZGNYSDZSQYRSLJPCLPWXSDWEJBJCBCNAYTWGMPAPCLYQPCLZXSBNMSGGFNZJJBZSFZYNDXHPLQKZCZWALSBCCJX[YZGWK"
    /* E7 */ "YPSGXFZFCDKHJGXDLQFSGDSLQWZKXTMHSBGZMJZRGLYJBPMLMSXLZJQQHZYJCZYDJWBMYKLDDPMJEGXYHYLXHLQYQHKYCW"
    /* E8 */ "CJMYYXNATJHYCCXZPCQLBZWWYTWBQCMLPMYRJCCCXFPZNZZLJPLXXYZTZLGDLDCKLYRZZGQTGJHHGJLJAXFGFJZSLCFDQZ"
    /* E9 */ "LCLGJDJCSNZLLJPJQDCCLCJXMYZFTSXGCGSBRZXJQQCTZHGYQTJQQLZXJYLYLBCYAMCSTYLPDJBYREGKLZYZHLYSZQLZNW"
    /* EA */ "CZCLLWJQJJJKDGJZOLBBZPPGLGHTGZXYGHZMYCNQSYCYHBHGXKAMTXYXNBSKYZZGJZLQJDFCJXDYGJQJJPMGWGJJJPKQSB"
    /* EB */ "GBMMCJSSCLPQPDXCDYYKY[CJDDYYGYWRHJRTGZNYQLDKLJSZZGZQZJGDYKSHPZMTLCPWNJAFYZDJCNMWESCYGLBTZCGMSS"
    /* EC */ "LLYXQSXSBSJSBBSGGHFJLYPMZJNLYYWDQSHZXTYYWHMZYHYWDBXBTLMSYYYFSXJC[DXXLHJHF[SXZQHFZMZCZTQCXZXRTT"
    /* ED */ "DJHNNYZQQMNQDMMG[YDXMJGDHCDYZBFFALLZTDLTFXMXQZDNGWQDBDCZJDXBZGSQQDDJCMBKZFFXMKDMDSYYSZCMLJDSYN"
    /* EE */ "SBRSKMKMPCKLGDBQTFZSWTFGGLYPLLJZHGJ[GYPZLTCSMCNBTJBQFKTHBYZGKPBBYMTDSSXTBNPDKLEYCJNYDDYKZDDHQH"
    /* EF */ "SDZSCTARLLTKZLGECLLKJLQJAQNBDKKGHPJTZQKSECSHALQFMMGJNLYJBBTMLYZXDCJPLDLPCQDHZYCBZSCZBZMSLJFLKR"
    /* F0 */ "ZJSNFRGJHXPDHYJYBZGDLQCSEZGXLBLGYXTWMABCHECMWYJYZLLJJYHLG[DJLSLYGKDZPZXJYYZLWCXSZFGWYYDLYHCLJS"
    /* F1 */ "CMBJHBLYZLYCBLYDPDQYSXQZBYTDKYXJY[CNRJMPDJGKLCLJBCTBJDDBBLBLCZQRPPXJCJLZCSHLTOLJNMDDDLNGKAQHQH"
    /* F2 */ "JGYKHEZNMSHRP[QQJCHGMFPRXHJGDYCHGHLYRZQLCYQJNZSQTKQJYMSZSWLCFQQQXYFGGYPTQWLMCRNFKKFSYYLQBMQAMM"
    /* F3 */ "MYXCTPSHCPTXXZZSMPHPSHMCLMLDQFYQXSZYYDYJZZHQPDSZGLSTJBCKBXYQZJSGPSXQZQZRQTBDKYXZKHHGFLBCSMDLDG"
    /* F4 */ "DZDBLZYYCXNNCSYBZBFGLZZXSWMSCCMQNJQSBDQSJTXXMBLTXZCLZSHZCXRQJGJYLXZFJPHYMZQQYDFQJJLZZNZJCDGZYG"
    /* F5 */ "CTXMZYSCTLKPHTXHTLBJXJLXSCDQXCBBTJFQZFSLTJBTKQBXXJJLJCHCZDBZJDCZJDCPRNPQCJPFCZLCLZXZDMXMPHJSGZ"
    /* F6 */ "GSZZQLYLWTJPFSYASMCJBTZKYCWMYTCSJJLJCQLWZMALBXYFBPNLSFHTGJWEJJXXGLLJSTGSHJQLZFKCGNNNSZFDEQFHBS"
    /* F7 */ "AQTGYLBXMMYGSZLDYDQMJJRGBJTKGDHGKBLQKBDMBYLXWCXYTTYBKMRTJZXQJBHLMHMJJZMQASLDCYXYQDLQCAFYWYXQHZ";
// clang-format on
static_assert(sizeof(kSecondLevel) == 3008 + 1, "one initial per second-level character");

bool IsGbkLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

bool IsGbkTrailByte(unsigned char b)
{
    // The range overlaps ASCII letters, so a trail byte can be recognised only together with its
    // lead byte.
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Runs iconv over the whole input; an input sequence it cannot convert is
// skipped by `skip` bytes and replaced by `replacement`.
QByteArray Convert(const char *to, const char *from, const QByteArray &input, const QByteArray &replacement,
                   int (*skip)(const char *, size_t))
{
    iconv_t cd = iconv_open(to, from);
    // A descriptor that cannot be opened gives an empty result, the same as empty input.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QByteArray();
    QByteArray output;
    // Only a first guess: a two-byte GBK character becomes three bytes of UTF-8, and the array
    // still grows when replacements need more.
    output.reserve(input.size() * 2 + 16);
    char buffer[256];
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    while (inLeft > 0) {
        char *out = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        // Appended before the return code is looked at, since iconv may have converted part of the
        // input before it stopped.
        output.append(buffer, static_cast<qsizetype>(out - buffer));
        if (rc != static_cast<size_t>(-1))
            break;
        // Only the 256-byte buffer is full; iconv has already moved the input pointer, so the next
        // round continues with an empty buffer.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): drop it and go on.
        const int n = skip(in, inLeft);
        in += n;
        // The skip functions return at least 1 and at most inLeft, so the loop always advances and
        // this unsigned subtraction cannot wrap.
        inLeft -= static_cast<size_t>(n);
        output.append(replacement);
        // Puts the descriptor back into its initial state before conversion resumes behind the
        // dropped bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char *out = buffer;
    size_t outLeft = sizeof(buffer);
    // A null input asks iconv for any closing bytes it still holds.
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    output.append(buffer, static_cast<qsizetype>(out - buffer));
    iconv_close(cd);
    return output;
}

// The length of the UTF-8 sequence at `p` (at least 1, at most `left`).
int Utf8SequenceLength(const char *p, size_t left)
{
    // Only the lead byte is read. Dropping the whole sequence makes a character GBK lacks one "?"
    // instead of one for each of its bytes; the minimum guards a sequence cut off at the end.
    const auto b = static_cast<unsigned char>(*p);
    int n = 1;
    if (b >= 0xF0)
        n = 4;
    else if (b >= 0xE0)
        n = 3;
    else if (b >= 0xC0)
        n = 2;
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(n), left));
}

int OneByte(const char *, size_t)
{
    // On the GBK side a single byte is dropped, so the byte after it can still begin a valid
    // character.
    return 1;
}

} // namespace

QByteArray ToGbk(const QString &text)
{
    return Convert("GBK", "UTF-8", text.toUtf8(), QByteArrayLiteral("?"), Utf8SequenceLength);
}

QString FromGbk(const QByteArray &bytes)
{
    // The replacement is the UTF-8 form of U+FFFD, because it is added to output that is already
    // UTF-8.
    return QString::fromUtf8(Convert("UTF-8", "GBK", bytes, QByteArrayLiteral("\xEF\xBF\xBD"), OneByte));
}

QString GetPinyinInitials(const QByteArray &gbkBytes)
{
    QByteArray out;
    out.reserve(gbkBytes.size());
    const qsizetype size = gbkBytes.size();
    qsizetype i = 0;
    while (i < size) {
        const auto b1 = static_cast<unsigned char>(gbkBytes[i]);
        // Zero stands for a missing second byte; it fails both range tests below, so a lone last
        // byte is copied by itself.
        const auto b2 = i + 1 < size ? static_cast<unsigned char>(gbkBytes[i + 1]) : 0;
        if (b1 < 0xA1 || b2 < 0xA1) {
            // A GBK character outside GB2312 is copied whole: taking its lead
            // byte alone would pair its trail byte with the next character.
            if (IsGbkLeadByte(b1) && IsGbkTrailByte(b2)) {
                out.append(static_cast<char>(b1));
                out.append(static_cast<char>(b2));
                i += 2;
            } else {
                out.append(static_cast<char>(b1));
                i += 1;
            }
            continue;
        }
        // For 0xD6 0xD0 this is 54 * 100 + 48 = 5448, past the boundary 5249, hence Z.
        const int q = (b1 - 0xA0) * 100 + (b2 - 0xA0);
        // 5589 is the last first-level character. The five codes left in that zone, 5590 to 5594,
        // fall through to the copy at the end.
        if (q >= 1601 && q <= 5589) {
            char letter = kFirstLevel[0].letter;
            for (const Boundary &boundary : kFirstLevel) {
                // The last boundary not above q decides: 2590 passes G at 2433 and stops before H
                // at 2594.
                if (boundary.code > q)
                    break;
                letter = boundary.letter;
            }
            out.append(letter);
            i += 2;
            continue;
        }
        // Second-level characters are not sorted by reading, so each has its own table entry. 0xD8
        // 0xA1 gives 0 and 0xF7 0xFE gives 31 * 94 + 93 = 3007; symbols before the first level
        // give a negative number.
        const int n = (b1 - 0xD8) * 94 + (b2 - 0xA1);
        if (n >= 0 && n <= 3007) {
            out.append(kSecondLevel[n]);
            i += 2;
            continue;
        }
        // Symbols and unassigned codes keep both bytes, so the pairing of what follows is not
        // disturbed.
        out.append(static_cast<char>(b1));
        out.append(static_cast<char>(b2));
        i += 2;
    }
    // The buffer mixes ASCII initials with copied GBK bytes, so it has to be decoded as GBK.
    return FromGbk(out);
}

QString MakeNameCode(const QString &name)
{
    if (name.isEmpty())
        return QString();
    // 中国A1 gives ZGA1: the characters turn into initials, the ASCII part is kept as typed.
    return GetPinyinInitials(ToGbk(name));
}

QString BirthDateFromIdCard(const QString &number)
{
    if (number.isEmpty())
        return QString();
    QString year, month, day;
    // The date follows six leading digits. The 15-digit form has a two-digit year, so 19 is put
    // before it; the 18-digit form writes all four.
    if (number.size() == 15) {
        year = QStringLiteral("19") + number.mid(6, 2);
        month = number.mid(8, 2);
        day = number.mid(10, 2);
    } else if (number.size() == 18) {
        year = number.mid(6, 4);
        month = number.mid(10, 2);
        day = number.mid(12, 2);
    } else {
        return QString();
    }
    // toInt alone would accept a sign, as in "+5". Only the date's characters are tested; the rest
    // of the number, such as a final X, is not examined.
    const auto allDigits = [](const QString &text) {
        for (QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        return true;
    };
    if (!allDigits(year) || !allDigits(month) || !allDigits(day))
        return QString();
    const QDate date(year.toInt(), month.toInt(), day.toInt());
    // Rejects impossible dates such as 30 February, which pass the digit test.
    if (!date.isValid() || date.year() < 1)
        return QString();
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Plain ASCII is looked at eight bytes at a time.
bool IsUtf8Text(QByteArrayView text)
{
    const auto *p = reinterpret_cast<const uchar *>(text.data());
    const uchar *const end = p + text.size();
    while (p < end) {
        while (end - p >= 8) {
            quint64 word;
            // Copied rather than read through a cast pointer, which might be misaligned. The mask
            // tests the top bit of all eight bytes, so byte order does not matter.
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const uchar lead = *p;
        // An ASCII byte in a word that also holds a non-ASCII one, or among the last few bytes.
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        char32_t cp = 0;
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms; a stray
        // continuation byte is refused in the final branch.
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            cp = lead & 0x07;
        } else {
            return false;
        }
        // The sequence needs more + 1 bytes: with two left, a three-byte lead fails here before
        // anything past the end is read.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E4 B8 AD builds 0x4, 0x138, then 0x4E2D.
            cp = cp << 6 | (p[i] & 0x3F);
        }
        // Refuses values that fit a shorter form, the surrogate range, and code points above
        // 0x10FFFF. Two-byte forms need no test, as a lead from 0xC2 already means at least 0x80.
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += more + 1;
    }
    return true;
}

} // namespace core
