#include "results/CNumericLocale.h"

CNumericLocale::CNumericLocale() {
    // A copy of the thread's current locale with only its numeric part replaced.
    const locale_t current = uselocale(locale_t(nullptr));
    const locale_t copy = duplocale(current);
    if (copy == locale_t(nullptr))
        return;
    locale_ = newlocale(LC_NUMERIC_MASK, "C", copy);
    if (locale_ == locale_t(nullptr)) {
        freelocale(copy);
        return;
    }
    previous_ = uselocale(locale_);
}

CNumericLocale::~CNumericLocale() {
    if (locale_ == locale_t(nullptr))
        return;
    uselocale(previous_);
    freelocale(locale_);
}
