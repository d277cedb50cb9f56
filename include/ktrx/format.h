// Text formatting in the style the system's messages are written in: "%s", "%d",
// "%u", "%x", "%f", "%.2f", "%5d", "%-10s", "%%". Arguments are typed values, so a
// wrong specifier prints the value as text instead of reading garbage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace ktrx {

using FormatArg = std::variant<int64_t, uint64_t, double, std::string>;
using FormatArgs = std::vector<FormatArg>;

namespace detail {

template <class T>
FormatArg ToFormatArg(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return FormatArg(int64_t(v ? 1 : 0));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return FormatArg(int64_t(v));
  } else if constexpr (std::is_integral_v<T>) {
    return FormatArg(uint64_t(v));
  } else if constexpr (std::is_enum_v<T>) {
    return FormatArg(int64_t(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    return FormatArg(double(v));
  } else {
    return FormatArg(std::string(std::string_view(v)));
  }
}

inline std::string ArgText(const FormatArg& a) {
  if (auto s = std::get_if<std::string>(&a)) return *s;
  if (auto i = std::get_if<int64_t>(&a)) return std::to_string(*i);
  if (auto u = std::get_if<uint64_t>(&a)) return std::to_string(*u);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", std::get<double>(a));
  return buf;
}

}  // namespace detail

// Formats with an argument list; a specifier without an argument stays as written.
inline std::string FormatV(std::string_view fmt, const FormatArgs& args) {
  std::string out;
  out.reserve(fmt.size() + 16 * args.size());
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    std::string spec = "%";
    while (j < fmt.size() && (fmt[j] == '-' || fmt[j] == '.' || (fmt[j] >= '0' && fmt[j] <= '9'))) spec += fmt[j++];
    if (j >= fmt.size() || next >= args.size()) {
      out.append(fmt.substr(i, j - i + (j < fmt.size() ? 1 : 0)));
      i = j;
      continue;
    }
    char conv = fmt[j];
    const FormatArg& a = args[next++];
    char buf[128];
    switch (conv) {
      case 'd':
      case 'u':
        if (auto v = std::get_if<int64_t>(&a)) {
          std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), static_cast<long long>(*v));
          out += buf;
        } else if (auto w = std::get_if<uint64_t>(&a)) {
          std::snprintf(buf, sizeof buf, (spec + "llu").c_str(), static_cast<unsigned long long>(*w));
          out += buf;
        } else {
          out += detail::ArgText(a);
        }
        break;
      case 'x':
      case 'X':
        if (auto v = std::get_if<int64_t>(&a)) {
          std::snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(), static_cast<unsigned long long>(*v));
          out += buf;
        } else if (auto w = std::get_if<uint64_t>(&a)) {
          std::snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(), static_cast<unsigned long long>(*w));
          out += buf;
        } else {
          out += detail::ArgText(a);
        }
        break;
      case 'f':
      case 'g':
      case 'e': {
        double d = 0;
        if (auto v = std::get_if<double>(&a)) d = *v;
        else if (auto iv = std::get_if<int64_t>(&a)) d = static_cast<double>(*iv);
        else if (auto uv = std::get_if<uint64_t>(&a)) d = static_cast<double>(*uv);
        else {
          out += detail::ArgText(a);
          break;
        }
        std::snprintf(buf, sizeof buf, (spec + conv).c_str(), d);
        out += buf;
        break;
      }
      case 's': {
        std::string text = detail::ArgText(a);
        if (spec.size() > 1) {
          bool left = spec[1] == '-';
          int width = std::atoi(spec.c_str() + (left ? 2 : 1));
          // Width counts bytes, as in the byte strings the messages were built for.
          if (static_cast<int>(text.size()) < width) {
            std::string pad(width - text.size(), ' ');
            text = left ? text + pad : pad + text;
          }
        }
        out += text;
        break;
      }
      default:
        out.append(fmt.substr(i, j - i + 1));
        --next;
        break;
    }
    i = j;
  }
  return out;
}

template <class... Args>
std::string Format(std::string_view fmt, const Args&... args) {
  return FormatV(fmt, FormatArgs{detail::ToFormatArg(args)...});
}

template <class... Args>
FormatArgs MakeFormatArgs(const Args&... args) {
  return FormatArgs{detail::ToFormatArg(args)...};
}

}  // namespace ktrx
