/*
 * Supplies the scalar type, helper macros and error codes that other headers build on. Nothing
 * here holds state. The macros are plain text substitution, so they ignore namespaces and may
 * evaluate an argument more than once.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace godot {

typedef float real_t;

#define _FORCE_INLINE_ inline
#define _NO_DISCARD_ [[nodiscard]]
#define _ALWAYS_INLINE_ inline
// Stringizes its argument as written; _MKSTR adds a step so that a macro argument is expanded
// first. With N defined as 4, _STR(N) gives "N" and _MKSTR(N) gives "4".
#define _STR(m_x) #m_x
#define _MKSTR(m_x) _STR(m_x)
// The double negation reduces pointers and other scalars to 0 or 1, the values the hint compares
// against.
#define likely(m_x) __builtin_expect(!!(m_x), 1)
#define unlikely(m_x) __builtin_expect(!!(m_x), 0)

#ifndef MIN
// The chosen argument is evaluated twice, so MIN(i++, n) can increment i twice.
#define MIN(m_a, m_b) (((m_a) < (m_b)) ? (m_a) : (m_b))
#endif
#ifndef MAX
#define MAX(m_a, m_b) (((m_a) > (m_b)) ? (m_a) : (m_b))
#endif
#ifndef CLAMP
// The lower bound is tested first: CLAMP(5, 0, 3) gives 3 and CLAMP(-2, 0, 3) gives 0.
#define CLAMP(m_a, m_min, m_max) (((m_a) < (m_min)) ? (m_min) : (((m_a) > (m_max)) ? m_max : m_a))
#endif
#ifndef SIGN
// Yields a float even for an integer argument.
#define SIGN(m_v) (((m_v) == 0) ? (0.0f) : (((m_v) < 0) ? (-1.0f) : (+1.0f)))
#endif

// The engine's debug builds check math preconditions (for instance that a
// basis is a rotation before it becomes a quaternion). The stand-in models a
// debug build of the binding layer.
#ifndef MATH_CHECKS
#define MATH_CHECKS
#endif

// OK is 0, so an Error used as a condition is true on failure.
enum Error {
	OK = 0,
	FAILED = 1,
	ERR_UNAVAILABLE = 2,
	ERR_UNCONFIGURED = 3,
	ERR_UNAUTHORIZED = 4,
	ERR_PARAMETER_RANGE_ERROR = 5,
	ERR_OUT_OF_MEMORY = 6,
	ERR_FILE_NOT_FOUND = 7,
	ERR_FILE_BAD_DRIVE = 8,
	ERR_FILE_BAD_PATH = 9,
	ERR_FILE_NO_PERMISSION = 10,
	ERR_FILE_ALREADY_IN_USE = 11,
	ERR_FILE_CANT_OPEN = 12,
	ERR_FILE_CANT_WRITE = 13,
	ERR_FILE_CANT_READ = 14,
	ERR_FILE_UNRECOGNIZED = 15,
	ERR_FILE_CORRUPT = 16,
	ERR_FILE_MISSING_DEPENDENCIES = 17,
	ERR_FILE_EOF = 18,
	ERR_CANT_OPEN = 19,
	ERR_CANT_CREATE = 20,
	ERR_QUERY_FAILED = 21,
	ERR_ALREADY_IN_USE = 22,
	ERR_LOCKED = 23,
	ERR_TIMEOUT = 24,
	ERR_CANT_CONNECT = 25,
	ERR_CANT_RESOLVE = 26,
	ERR_CONNECTION_ERROR = 27,
	ERR_CANT_ACQUIRE_RESOURCE = 28,
	ERR_CANT_FORK = 29,
	ERR_INVALID_DATA = 30,
	ERR_INVALID_PARAMETER = 31,
	ERR_ALREADY_EXISTS = 32,
	ERR_DOES_NOT_EXIST = 33,
	ERR_DATABASE_CANT_READ = 34,
	ERR_DATABASE_CANT_WRITE = 35,
	ERR_COMPILATION_FAILED = 36,
	ERR_METHOD_NOT_FOUND = 37,
	ERR_LINK_FAILED = 38,
	ERR_SCRIPT_FAILED = 39,
	ERR_CYCLIC_LINK = 40,
	ERR_INVALID_DECLARATION = 41,
	ERR_DUPLICATE_SYMBOL = 42,
	ERR_PARSE_ERROR = 43,
	ERR_BUSY = 44,
	ERR_SKIP = 45,
	ERR_HELP = 46,
	ERR_BUG = 47,
	ERR_PRINTER_ON_FIRE = 48,
};

} // namespace godot
