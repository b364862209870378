/*
 * Guard macros that test a precondition, report a failure with its source position, and then leave
 * the function, skip or end a loop, or trap. They are macros because return, continue and break
 * must act in the caller, and because the function name, file and line must be those of the place
 * of use. Suffixes combine: V adds a return value and MSG adds a message. Reports go through the
 * _err_print_error overloads or, for bounds, _err_print_index_error. Most guards share an if/else
 * shape that ends in ((void)0), so the caller writes the semicolon.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>

#include <cstdint>

namespace godot {

// A forward declaration is enough for the reference parameters below. Code that passes a String
// message through a macro still needs the full type.
class String;

// Receives reports without a separate message. p_editor_notify and p_is_warning come last and
// default to false, so the guards leave them out and get a plain error.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, bool p_editor_notify = false, bool p_is_warning = false);
// Lets ERR_PRINT and WARN_PRINT accept a built String as well as a literal.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, bool p_editor_notify = false, bool p_is_warning = false);
// This overload matters for literals: a const char * converts to bool by a built-in conversion,
// which ranks ahead of building a String. Without it, a literal message could land in
// p_editor_notify and its text would be lost.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, bool p_editor_notify = false, bool p_is_warning = false);
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, const char *p_message, bool p_editor_notify = false, bool p_is_warning = false);
// Chosen by the MSG guards when the message is a String: the condition text is still a literal,
// only the message differs.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const String &p_message, bool p_editor_notify = false, bool p_is_warning = false);
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, const String &p_message, bool p_editor_notify = false, bool p_is_warning = false);
// Takes both the values and the source text of index and size, so a report can show what the
// numbers were and which expressions gave them. Values arrive as int64_t, so an unsigned index
// beyond that range shows up as negative.
void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size, const char *p_index_str, const char *p_size_str, const char *p_message = "", bool p_editor_notify = false, bool p_fatal = false);
// p_message has no default here, unlike in the overload above; otherwise a call without a message
// would be ambiguous.
void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size, const char *p_index_str, const char *p_size_str, const String &p_message, bool p_editor_notify = false, bool p_fatal = false);
// Called by the CRASH macros between the report and the trap, since nothing after the trap runs.
void _err_flush_stdout();

} // namespace godot

// In GCC and Clang this is a variable and not a string literal, so it has to be passed as an
// argument of its own and cannot be joined to neighbouring literals.
#define FUNCTION_STR __FUNCTION__
// A GCC and Clang builtin that ends the program abnormally; control does not come back, so
// destructors and later statements do not run.
#define GENERATE_TRAP() __builtin_trap()

// Accepts 0 <= m_index < m_size: with size 3, index 2 passes and index 3 returns. A size of 0
// rejects every index. On success m_index is evaluated twice, so pass an expression without side
// effects. The closing else belongs to the macro's own if, so an else the caller writes after the
// semicolon binds to the caller's outer if.
#define ERR_FAIL_INDEX(m_index, m_size)                                                                                  \
	if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                              \
		::godot::_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, _STR(m_index), _STR(m_size)); \
		return;                                                                                                          \
	} else                                                                                                               \
		((void)0)

// m_msg sits inside the failing branch, so a message that is costly to build is built only when
// the index is out of range.
#define ERR_FAIL_INDEX_MSG(m_index, m_size, m_msg)                                                                              \
	if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                                     \
		::godot::_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, _STR(m_index), _STR(m_size), m_msg); \
		return;                                                                                                                 \
	} else                                                                                                                      \
		((void)0)

// For functions that return a value. m_retval is evaluated only on failure and must convert to the
// caller's return type.
#define ERR_FAIL_INDEX_V(m_index, m_size, m_retval)                                                                      \
	if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                              \
		::godot::_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, _STR(m_index), _STR(m_size)); \
		return m_retval;                                                                                                 \
	} else                                                                                                               \
		((void)0)

// Joins the return value and the message: the report is made first, then m_retval is evaluated and
// returned, so side effects in m_retval come after the report.
#define ERR_FAIL_INDEX_V_MSG(m_index, m_size, m_retval, m_msg)                                                                  \
	if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                                     \
		::godot::_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, _STR(m_index), _STR(m_size), m_msg); \
		return m_retval;                                                                                                        \
	} else                                                                                                                      \
		((void)0)

// Leaves out the test against zero, which could never be true for an unsigned index. A subtraction
// that wrapped is still caught, because 0u - 1u is the largest unsigned value and fails the upper
// bound.
#define ERR_FAIL_UNSIGNED_INDEX(m_index, m_size)                                                                         \
	if (unlikely((m_index) >= (m_size))) {                                                                               \
		::godot::_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, _STR(m_index), _STR(m_size)); \
		return;                                                                                                          \
	} else                                                                                                               \
		((void)0)

// Meant for unsigned operands as well: with a signed index, -1 would pass against a signed size of
// 3, since only the upper bound is tested.
#define ERR_FAIL_UNSIGNED_INDEX_V(m_index, m_size, m_retval)                                                             \
	if (unlikely((m_index) >= (m_size))) {                                                                               \
		::godot::_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, _STR(m_index), _STR(m_size)); \
		return m_retval;                                                                                                 \
	} else                                                                                                               \
		((void)0)

// For places where no return value would make sense, such as an operator that returns a reference.
// The last two arguments set p_editor_notify to false and p_fatal to true; the empty message has
// to be spelled out to reach them.
#define CRASH_BAD_INDEX(m_index, m_size)                                                                                                  \
	if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                                               \
		::godot::_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, _STR(m_index), _STR(m_size), "", false, true); \
		::godot::_err_flush_stdout();                                                                                                     \
		GENERATE_TRAP();                                                                                                                  \
	} else                                                                                                                                \
		((void)0)

// Neighbouring literals merge at compile time, so ERR_FAIL_NULL(node) reports: Parameter "node" is
// null. The argument is evaluated once; the report uses only its text.
#define ERR_FAIL_NULL(m_param)                                                                                   \
	if (unlikely(m_param == nullptr)) {                                                                          \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null."); \
		return;                                                                                                  \
	} else                                                                                                       \
		((void)0)

// The message becomes a separate argument and is not merged into the text, which is why it may be
// a String built at run time.
#define ERR_FAIL_NULL_MSG(m_param, m_msg)                                                                               \
	if (unlikely(m_param == nullptr)) {                                                                                 \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null.", m_msg); \
		return;                                                                                                         \
	} else                                                                                                              \
		((void)0)

// The return value is not part of the report, unlike in ERR_FAIL_COND_V, which adds its source
// text.
#define ERR_FAIL_NULL_V(m_param, m_retval)                                                                       \
	if (unlikely(m_param == nullptr)) {                                                                          \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null."); \
		return m_retval;                                                                                         \
	} else                                                                                                       \
		((void)0)

// The pointer comes first, then the fallback, then the message. Both later arguments are left
// unevaluated while the pointer is valid.
#define ERR_FAIL_NULL_V_MSG(m_param, m_retval, m_msg)                                                                   \
	if (unlikely(m_param == nullptr)) {                                                                                 \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null.", m_msg); \
		return m_retval;                                                                                                \
	} else                                                                                                              \
		((void)0)

// Fires when the condition is true, so state the bad case and not the expected one.
// ERR_FAIL_COND(count > 4) with count at 5 reports that "count > 4" is true and returns; with
// count at 4 execution goes on.
#define ERR_FAIL_COND(m_cond)                                                                                   \
	if (unlikely(m_cond)) {                                                                                     \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true."); \
		return;                                                                                                 \
	} else                                                                                                      \
		((void)0)

// As the condition text shows the expression but not the values in it, the message is the place
// for the numbers that made it fail.
#define ERR_FAIL_COND_MSG(m_cond, m_msg)                                                                               \
	if (unlikely(m_cond)) {                                                                                            \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true.", m_msg); \
		return;                                                                                                        \
	} else                                                                                                             \
		((void)0)

// The report holds the source text of m_retval, not its value: a fallback written as a + b is
// shown as "a + b". A braced list with a comma, such as {1, 2}, would be split into two macro
// arguments; {} on its own works.
#define ERR_FAIL_COND_V(m_cond, m_retval)                                                                                                  \
	if (unlikely(m_cond)) {                                                                                                                \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Returning: " _STR(m_retval)); \
		return m_retval;                                                                                                                   \
	} else                                                                                                                                 \
		((void)0)

// Arguments are condition, return value, message. With the last two swapped, the message would be
// returned, which compiles if the function's return type accepts it.
#define ERR_FAIL_COND_V_MSG(m_cond, m_retval, m_msg)                                                                                              \
	if (unlikely(m_cond)) {                                                                                                                       \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Returning: " _STR(m_retval), m_msg); \
		return m_retval;                                                                                                                          \
	} else                                                                                                                                        \
		((void)0)

// Skips the rest of this pass of the enclosing loop. The if/else shape is essential here: inside a
// do { } while (0) wrapper, continue would apply to the wrapper and the caller's loop body would
// carry on.
#define ERR_CONTINUE(m_cond)                                                                                                \
	if (unlikely(m_cond)) {                                                                                                 \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Continuing."); \
		continue;                                                                                                           \
	} else                                                                                                                  \
		((void)0)

// In a loop over many items the report is made once for each item that fails, with the message
// built anew each time.
#define ERR_CONTINUE_MSG(m_cond, m_msg)                                                                                            \
	if (unlikely(m_cond)) {                                                                                                        \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Continuing.", m_msg); \
		continue;                                                                                                                  \
	} else                                                                                                                         \
		((void)0)

// Leaves the innermost enclosing loop or switch. Used in a switch inside a loop, it ends only the
// switch, and the loop continues.
#define ERR_BREAK(m_cond)                                                                                                 \
	if (unlikely(m_cond)) {                                                                                               \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Breaking."); \
		break;                                                                                                            \
	} else                                                                                                                \
		((void)0)

// Items handled before the failing one keep their effects, since break undoes nothing; code after
// the loop runs as it would after a normal end.
#define ERR_BREAK_MSG(m_cond, m_msg)                                                                                             \
	if (unlikely(m_cond)) {                                                                                                      \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Breaking.", m_msg); \
		break;                                                                                                                   \
	} else                                                                                                                       \
		((void)0)

// Unconditional form for a branch that is itself the failure, such as an unexpected case. The if
// (true) keeps the same shape as the other guards, so it can stand as the single statement of an
// if that has an else.
#define ERR_FAIL()                                                                              \
	if (true) {                                                                                 \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/function failed."); \
		return;                                                                                 \
	} else                                                                                      \
		((void)0)

// The fixed text names no condition, so the message is what tells one such failure from another
// beyond its file and line.
#define ERR_FAIL_MSG(m_msg)                                                                            \
	if (true) {                                                                                        \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/function failed.", m_msg); \
		return;                                                                                        \
	} else                                                                                             \
		((void)0)

// Statements after this in the same block are not reached. The report again shows the source text
// of the return value.
#define ERR_FAIL_V(m_retval)                                                                                               \
	if (true) {                                                                                                            \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/function failed. Returning: " _STR(m_retval)); \
		return m_retval;                                                                                                   \
	} else                                                                                                                 \
		((void)0)

// Return value first, message second, the same order as in the other V_MSG forms.
#define ERR_FAIL_V_MSG(m_retval, m_msg)                                                                                           \
	if (true) {                                                                                                                   \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/function failed. Returning: " _STR(m_retval), m_msg); \
		return m_retval;                                                                                                          \
	} else                                                                                                                        \
		((void)0)

// Reports and lets execution continue. It is a plain expression without the if/else tail, and
// m_msg is evaluated each time it is reached.
#define ERR_PRINT(m_msg) ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg)
// Expands to ERR_PRINT and keeps no record of earlier reports, so it prints on each call.
#define ERR_PRINT_ONCE(m_msg) ERR_PRINT(m_msg)
// The two flags leave p_editor_notify off and switch p_is_warning on, which is the only difference
// from ERR_PRINT.
#define WARN_PRINT(m_msg) ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg, false, true)
// Like ERR_PRINT_ONCE, it holds no state and repeats the warning on each call.
#define WARN_PRINT_ONCE(m_msg) WARN_PRINT(m_msg)

// The order is report, flush, trap: the text must be out before the program ends, as buffered
// output may otherwise be lost.
#define CRASH_NOW_MSG(m_msg)                                                                                  \
	if (true) {                                                                                               \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Method/function failed.", m_msg); \
		::godot::_err_flush_stdout();                                                                         \
		GENERATE_TRAP();                                                                                      \
	} else                                                                                                    \
		((void)0)

// For a broken invariant after which the caller could not go on. As with ERR_FAIL_COND, the
// condition describes the bad case, and it is tested regardless of build type.
#define CRASH_COND(m_cond)                                                                                             \
	if (unlikely(m_cond)) {                                                                                            \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Condition \"" _STR(m_cond) "\" is true."); \
		::godot::_err_flush_stdout();                                                                                  \
		GENERATE_TRAP();                                                                                               \
	} else                                                                                                             \
		((void)0)

// The message is evaluated before the trap, so it should not rely on the state that the condition
// has just found to be broken.
#define CRASH_COND_MSG(m_cond, m_msg)                                                                                         \
	if (unlikely(m_cond)) {                                                                                                   \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Condition \"" _STR(m_cond) "\" is true.", m_msg); \
		::godot::_err_flush_stdout();                                                                                         \
		GENERATE_TRAP();                                                                                                      \
	} else                                                                                                                    \
		((void)0)

// Discards its argument without evaluating it, so an expression whose side effects are needed must
// not be placed inside.
#define DEV_ASSERT(m_cond) ((void)0)
