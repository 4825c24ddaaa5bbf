// Stands in for a libcurl that lacks one option: the library a host process may have loaded.
#pragma once

#include <curl/curl.h>

namespace tinar::test
{

/** While it lives, curl_easy_setopt answers `option` as a libcurl without it does
    (CURLE_UNKNOWN_OPTION); every other option goes to the real library. Set it before a request
    starts, on the test's thread. */
class RefusedCurlOption
{
public:
    explicit RefusedCurlOption (CURLoption option);
    ~RefusedCurlOption();
};

} // namespace tinar::test
