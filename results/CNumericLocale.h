#pragma once

#include <locale.h>

// While it lives, the calling thread formats and reads numbers through the C library as the
// C locale does, with a full stop before the fraction; every other category of the thread's
// locale stays as it was, and so does every other thread. Libraries that write file formats
// with printf (the workbook library) otherwise follow the numeric locale that Qt takes from
// the environment and write "3210,75" where the format wants 3210.75.
class CNumericLocale {
public:
    CNumericLocale();
    ~CNumericLocale();
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

    // False when the locale could not be made (out of memory): the thread keeps its own.
    bool active() const { return locale_ != locale_t(nullptr); }

private:
    locale_t locale_ = locale_t(nullptr);
    locale_t previous_ = locale_t(nullptr);
};
