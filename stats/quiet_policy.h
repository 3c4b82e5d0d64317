#pragma once

// Boost.Math's error policy for code that must never throw: a domain, pole,
// overflow or evaluation error comes back as NaN or infinity, for the caller
// to check before a value leaves its function.

#include <boost/math/policies/policy.hpp>

namespace talvern::stats {

namespace detail {
namespace bmp = boost::math::policies;
template <class... Extra>
using Quiet = bmp::policy<bmp::domain_error<bmp::ignore_error>, bmp::pole_error<bmp::ignore_error>,
                          bmp::overflow_error<bmp::ignore_error>, bmp::underflow_error<bmp::ignore_error>,
                          bmp::evaluation_error<bmp::ignore_error>, bmp::rounding_error<bmp::ignore_error>,
                          bmp::indeterminate_result_error<bmp::ignore_error>, Extra...>;
} // namespace detail

// Doubles computed in long double where Boost finds it worth it.
using QuietPolicy = detail::Quiet<>;

// Doubles stay doubles: for what runs once a row of a large table.
using QuietDoublePolicy = detail::Quiet<boost::math::policies::promote_double<false>>;

} // namespace talvern::stats
