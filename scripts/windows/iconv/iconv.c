/* The two conversions poppler's C++ interface asks of iconv (UTF-8 to and from UTF-16LE),
 * for MinGW, which has no iconv. Malformed input ends the call with EILSEQ, a sequence cut
 * at the end of the input with EINVAL, a full output buffer with E2BIG, as iconv does. */
#include "iconv.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>

enum { TO_UTF16LE = 1, TO_UTF8 = 2 };

static int same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
        if (x != y) return 0;
    }
    return *a == *b;
}

iconv_t iconv_open(const char* to, const char* from) {
    if (same_name(to, "UTF-16LE") && same_name(from, "UTF-8")) return (iconv_t)(intptr_t)TO_UTF16LE;
    if (same_name(to, "UTF-8") && same_name(from, "UTF-16LE")) return (iconv_t)(intptr_t)TO_UTF8;
    errno = EINVAL;
    return (iconv_t)-1;
}

int iconv_close(iconv_t cd) {
    (void)cd;
    return 0;
}

/* One code point from UTF-8; returns its length, 0 when cut short, -1 when malformed. */
static int read_utf8(const unsigned char* p, size_t left, uint32_t* cp) {
    unsigned char c = p[0];
    int len;
    uint32_t min;
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, min = 0x80, *cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, min = 0x800, *cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, min = 0x10000, *cp = c & 0x07;
    } else {
        return -1;
    }
    for (int i = 1; i < len; ++i) {
        if ((size_t)i >= left) return 0;
        if ((p[i] & 0xC0) != 0x80) return -1;
        *cp = (*cp << 6) | (p[i] & 0x3F);
    }
    if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return -1;
    return len;
}

static size_t utf8_to_utf16le(char** in, size_t* in_left, char** out, size_t* out_left) {
    while (*in_left > 0) {
        uint32_t cp;
        int len = read_utf8((const unsigned char*)*in, *in_left, &cp);
        if (len < 0) return errno = EILSEQ, (size_t)-1;
        if (len == 0) return errno = EINVAL, (size_t)-1;
        unsigned char units[4];
        size_t n;
        if (cp < 0x10000) {
            units[0] = (unsigned char)cp, units[1] = (unsigned char)(cp >> 8), n = 2;
        } else {
            uint32_t v = cp - 0x10000, hi = 0xD800 + (v >> 10), lo = 0xDC00 + (v & 0x3FF);
            units[0] = (unsigned char)hi, units[1] = (unsigned char)(hi >> 8);
            units[2] = (unsigned char)lo, units[3] = (unsigned char)(lo >> 8), n = 4;
        }
        if (*out_left < n) return errno = E2BIG, (size_t)-1;
        memcpy(*out, units, n);
        *out += n, *out_left -= n;
        *in += len, *in_left -= (size_t)len;
    }
    return 0;
}

static size_t utf16le_to_utf8(char** in, size_t* in_left, char** out, size_t* out_left) {
    while (*in_left > 0) {
        const unsigned char* p = (const unsigned char*)*in;
        if (*in_left < 2) return errno = EINVAL, (size_t)-1;
        uint32_t cp = p[0] | (p[1] << 8);
        size_t used = 2;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return errno = EILSEQ, (size_t)-1;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (*in_left < 4) return errno = EINVAL, (size_t)-1;
            uint32_t lo = p[2] | (p[3] << 8);
            if (lo < 0xDC00 || lo > 0xDFFF) return errno = EILSEQ, (size_t)-1;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            used = 4;
        }
        unsigned char bytes[4];
        size_t n;
        if (cp < 0x80) {
            bytes[0] = (unsigned char)cp, n = 1;
        } else if (cp < 0x800) {
            bytes[0] = (unsigned char)(0xC0 | (cp >> 6)), bytes[1] = (unsigned char)(0x80 | (cp & 0x3F)), n = 2;
        } else if (cp < 0x10000) {
            bytes[0] = (unsigned char)(0xE0 | (cp >> 12)), bytes[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | (cp & 0x3F)), n = 3;
        } else {
            bytes[0] = (unsigned char)(0xF0 | (cp >> 18)), bytes[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F)), bytes[3] = (unsigned char)(0x80 | (cp & 0x3F));
            n = 4;
        }
        if (*out_left < n) return errno = E2BIG, (size_t)-1;
        memcpy(*out, bytes, n);
        *out += n, *out_left -= n;
        *in += used, *in_left -= used;
    }
    return 0;
}

size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left) {
    if (in == NULL || *in == NULL) return 0; /* no shift state to reset */
    switch ((intptr_t)cd) {
    case TO_UTF16LE:
        return utf8_to_utf16le(in, in_left, out, out_left);
    case TO_UTF8:
        return utf16le_to_utf8(in, in_left, out, out_left);
    default:
        errno = EBADF;
        return (size_t)-1;
    }
}
