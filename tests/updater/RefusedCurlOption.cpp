// curl_easy_setopt of this test program stands before libcurl's own, for every call the code
// under test makes; it hands each call on unchanged unless the option is the refused one.
#define CURL_DISABLE_TYPECHECK 1
#include "RefusedCurlOption.h"

#include <atomic>
#include <cstdarg>
#include <dlfcn.h>

namespace
{
std::atomic<int> refused { CURLOPT_LASTENTRY };

using SetOption = CURLcode (*) (CURL*, CURLoption, ...);

SetOption realSetOption()
{
    static const auto real = reinterpret_cast<SetOption> (::dlsym (RTLD_NEXT, "curl_easy_setopt"));
    return real;
}
} // namespace

extern "C" CURLcode curl_easy_setopt (CURL* handle, CURLoption option, ...)
{
    if (option == refused.load())
        return CURLE_UNKNOWN_OPTION;

    // The option's number says the type of its one argument.
    va_list args;
    va_start (args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = realSetOption() (handle, option, va_arg (args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = realSetOption() (handle, option, va_arg (args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = realSetOption() (handle, option, va_arg (args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = realSetOption() (handle, option, va_arg (args, curl_off_t));
    else
        result = realSetOption() (handle, option, va_arg (args, void*));
    va_end (args);
    return result;
}

namespace tinar::test
{

RefusedCurlOption::RefusedCurlOption (CURLoption option)
{
    refused = option;
}

RefusedCurlOption::~RefusedCurlOption()
{
    refused = CURLOPT_LASTENTRY;
}

} // namespace tinar::test
