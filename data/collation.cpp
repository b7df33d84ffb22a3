#include "data/collation.h"

#include <unicode/ucol.h>

#include <algorithm>

extern "C" const char *const kAmbrovexCollationName = "ambrovex_ci";

namespace {

// ICU at secondary strength: case is ignored, accents are not. The same rule the
// PostgreSQL side gets from its ICU collation.
UCollator *sharedCollator()
{
    static UCollator *coll = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open("", &status);
        if (U_FAILURE(status))
            return static_cast<UCollator *>(nullptr);
        ucol_setStrength(c, UCOL_SECONDARY);
        return c;
    }();
    return coll;
}

int asciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

} // namespace

extern "C" int AmbrovexCollateCi(void *, int len1, const void *s1, int len2, const void *s2)
{
    const auto *a = static_cast<const char *>(s1);
    const auto *b = static_cast<const char *>(s2);
    if (UCollator *c = sharedCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        return ucol_strcollUTF8(c, a, len1, b, len2, &status);
    }
    // Without ICU's data: ASCII letters without regard to case, then the length.
    const int n = std::min(len1, len2);
    for (int i = 0; i < n; ++i) {
        const int d = asciiLower(static_cast<unsigned char>(a[i])) - asciiLower(static_cast<unsigned char>(b[i]));
        if (d != 0)
            return d;
    }
    return len1 - len2;
}
