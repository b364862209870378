/*
 * Turns the error macros' print calls into ErrorRecord values and sends them to the active
 * capture, to stderr, or to both. The _err_print_error() overloads and the index variant convert
 * their arguments and meet in _report(), which fills a record and hands it to
 * ErrorCapture::report(). Captures form a stack linked through their previous pointers, with
 * current_capture as its top. Only the top capture receives a record, and if it is quiet, nothing
 * is printed.
 */
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/string.hpp>
#include <standin/error_capture.hpp>

#include <cstdio>

namespace standin {

namespace {
ErrorCapture *current_capture = nullptr;
}

// Joins condition and explanation with a space; with no explanation the condition stands alone,
// without a trailing space.
std::string ErrorRecord::text() const {
	return message.empty() ? error : error + " " + message;
}

// The initializer saves the old top of the stack before the body replaces it, so captures can
// nest.
ErrorCapture::ErrorCapture(bool p_quiet)
	: previous(current_capture), quiet(p_quiet) {
	current_capture = this;
}

// Restores whatever was active at construction, so captures must be destroyed in reverse order of
// creation, as nested scopes do. Destroying an outer one first would later leave current_capture
// pointing at a dead object.
ErrorCapture::~ErrorCapture() {
	current_capture = previous;
}

// Both substrings must occur in the same record; a match of one in the first record and of the
// other in the second does not count. An empty argument matches any text, so it leaves that half
// of the test open.
bool ErrorCapture::has(const std::string &p_error, const std::string &p_message) const {
	for (const ErrorRecord &record : records) {
		if (record.error.find(p_error) != std::string::npos && record.message.find(p_message) != std::string::npos) {
			return true;
		}
	}
	return false;
}

size_t ErrorCapture::count_of(const std::string &p_error) const {
	size_t found = 0;
	for (const ErrorRecord &record : records) {
		found += record.error.find(p_error) != std::string::npos ? 1 : 0;
	}
	return found;
}

std::string ErrorCapture::dump() const {
	std::string text;
	for (const ErrorRecord &record : records) {
		text += record.function + ": " + record.text() + "\n";
	}
	return text;
}

// Prints the way the engine's logger does: the explanation when there is one,
// else the condition, then where it happened.
void ErrorCapture::report(const ErrorRecord &p_record) {
	ErrorCapture *capture = current_capture;
	if (capture) {
		// Stored before the quiet test, so a capture that is not quiet both keeps the record and
		// lets it print.
		capture->records.push_back(p_record);
		if (capture->quiet) {
			return;
		}
	}
	const std::string &details = p_record.message.empty() ? p_record.error : p_record.message;
	std::fprintf(stderr, "%s: %s\n   at: %s (%s:%d)\n", p_record.is_warning ? "WARNING" : "ERROR", details.c_str(),
				 p_record.function.c_str(), p_record.file.c_str(), p_record.line);
}

} // namespace standin

namespace godot {

namespace {
void _report(const char *p_function, const char *p_file, int p_line, const std::string &p_error, const std::string &p_message, bool p_is_warning) {
	standin::ErrorRecord record;
	// A std::string must not be built from a null pointer, so missing names become empty text.
	record.function = p_function ? p_function : "";
	record.file = p_file ? p_file : "";
	record.line = p_line;
	record.error = p_error;
	record.message = p_message;
	record.is_warning = p_is_warning;
	standin::ErrorCapture::report(record);
}
} // namespace

// The overloads differ only in how error and message arrive, as C strings or as String. The
// unnamed flag is ignored in all of them. A null p_message counts as no message, but p_error must
// point to text.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, bool, bool p_is_warning) {
	_report(p_function, p_file, p_line, p_error, "", p_is_warning);
}
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, bool, bool p_is_warning) {
	_report(p_function, p_file, p_line, p_error._std(), "", p_is_warning);
}
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, bool, bool p_is_warning) {
	_report(p_function, p_file, p_line, p_error, p_message ? p_message : "", p_is_warning);
}
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, const char *p_message, bool, bool p_is_warning) {
	_report(p_function, p_file, p_line, p_error._std(), p_message ? p_message : "", p_is_warning);
}
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const String &p_message, bool, bool p_is_warning) {
	_report(p_function, p_file, p_line, p_error, p_message._std(), p_is_warning);
}
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, const String &p_message, bool, bool p_is_warning) {
	_report(p_function, p_file, p_line, p_error._std(), p_message._std(), p_is_warning);
}

// Builds the condition text from the expressions and their values: index "i" at 5 with size "n" at
// 3 gives "Index i = 5 is out of bounds (n = 3).". A fatal error only gains a prefix here; nothing
// in this function stops the program.
void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size, const char *p_index_str, const char *p_size_str, const char *p_message, bool, bool p_fatal) {
	std::string error = std::string(p_fatal ? "FATAL: " : "") + "Index " + p_index_str + " = " + std::to_string(p_index) +
						" is out of bounds (" + p_size_str + " = " + std::to_string(p_size) + ").";
	_report(p_function, p_file, p_line, error, p_message ? p_message : "", false);
}
void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size, const char *p_index_str, const char *p_size_str, const String &p_message, bool p_editor_notify, bool p_fatal) {
	// The character pointer stays valid for the whole call, and _report() copies the text into the
	// record.
	_err_print_index_error(p_function, p_file, p_line, p_index, p_size, p_index_str, p_size_str, p_message._std().c_str(), p_editor_notify, p_fatal);
}

void _err_flush_stdout() {
	std::fflush(stdout);
	std::fflush(stderr);
}

} // namespace godot
