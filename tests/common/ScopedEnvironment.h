// Environment variables set for a scope, then put back exactly as they were.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tinar::test
{

/** Sets (or, for none, unsets) environment variables for its life, then puts back what was there,
    unset ones unset again. Only while no other thread of the test process reads the environment:
    setenv may move it. */
class ScopedEnvironment
{
public:
    using Values = std::vector<std::pair<std::string, std::optional<std::string>>>;

    explicit ScopedEnvironment (const Values& values)
    {
        for (const auto& [name, value] : values)
        {
            const char* old = std::getenv (name.c_str());
            saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
            set (name, value);
        }
    }

    ~ScopedEnvironment()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            set (it->first, it->second);
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    static void set (const std::string& name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

    Values saved;
};

} // namespace tinar::test
