/*
 * Implements the node tree: child lists, sibling names, path lookup, groups, owners and the walks
 * that carry nodes into and out of a SceneTree. Adding or removing a child goes through _set_tree,
 * which starts the enter, ready and exit walks over the whole branch. During those walks over a
 * child list, the node's blocked counter is raised, and add_child and remove_child refuse to work
 * on it. Owner links are kept on both ends, so a node being destroyed can clear the pointers that
 * lead to it.
 */
#include <godot_cpp/classes/node.hpp>

#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <standin/message_queue.hpp>

#include <algorithm>
#include <cctype>

namespace godot {

namespace {

// Shared by all parents, so a generated name such as "@Node@1" is not handed out again under
// another parent.
uint64_t unreadable_name_serial = 0;

// The engine replaces the characters that paths give a meaning to.
String validate_node_name(const String &p_name) {
	std::string text = p_name._std();
	for (char &c : text) {
		// Replacement is one for one, so "a/b" becomes "a_b" and the length stays the same.
		if (c == '.' || c == ':' || c == '@' || c == '/' || c == '"' || c == '%') {
			c = '_';
		}
	}
	return String::_from_std(text);
}

// "Name" becomes "Name2", "Name2" becomes "Name3", as the engine counts up.
String increase_numeric_suffix(const String &p_name) {
	const std::string &text = p_name._std();
	size_t digits_begin = text.size();
	// The cast matters because std::isdigit is undefined for negative char values, which bytes of
	// non-ASCII UTF-8 text can be.
	while (digits_begin > 0 && std::isdigit(static_cast<unsigned char>(text[digits_begin - 1]))) {
		digits_begin--;
	}
	if (digits_begin == text.size()) {
		return p_name + "2";
	}
	// The whole run of digits counts as one number, so "Item9" splits into "Item" and 9 and
	// becomes "Item10".
	const int64_t number = String::_from_std(text.substr(digits_begin)).to_int();
	return String::_from_std(text.substr(0, digits_begin)) + String::num_int64(number + 1);
}

} // namespace

Node::Node() {}

Node::~Node() {}

void Node::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_name", "name"), &Node::set_name);
	ClassDB::bind_method(D_METHOD("get_name"), &Node::get_name);
	ClassDB::bind_method(D_METHOD("add_child", "node", "force_readable_name", "internal"), &Node::add_child, DEFVAL(false), DEFVAL(0));
	ClassDB::bind_method(D_METHOD("remove_child", "node"), &Node::remove_child);
	ClassDB::bind_method(D_METHOD("move_child", "child_node", "to_index"), &Node::move_child);
	ClassDB::bind_method(D_METHOD("get_child_count", "include_internal"), &Node::get_child_count, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_child", "idx", "include_internal"), &Node::get_child, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_children", "include_internal"), &Node::get_children, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_index", "include_internal"), &Node::get_index, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_parent"), &Node::get_parent);
	ClassDB::bind_method(D_METHOD("has_node", "path"), &Node::has_node);
	ClassDB::bind_method(D_METHOD("get_node", "path"), &Node::get_node_internal);
	ClassDB::bind_method(D_METHOD("get_node_or_null", "path"), &Node::get_node_or_null);
	ClassDB::bind_method(D_METHOD("get_path"), &Node::get_path);
	ClassDB::bind_method(D_METHOD("is_inside_tree"), &Node::is_inside_tree);
	ClassDB::bind_method(D_METHOD("is_node_ready"), &Node::is_node_ready);
	ClassDB::bind_method(D_METHOD("add_to_group", "group", "persistent"), &Node::add_to_group, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("remove_from_group", "group"), &Node::remove_from_group);
	ClassDB::bind_method(D_METHOD("is_in_group", "group"), &Node::is_in_group);
	ClassDB::bind_method(D_METHOD("get_groups"), &Node::get_groups);
	ClassDB::bind_method(D_METHOD("set_owner", "owner"), &Node::set_owner);
	ClassDB::bind_method(D_METHOD("get_owner"), &Node::get_owner);
	ClassDB::bind_method(D_METHOD("replace_by", "node", "keep_groups"), &Node::replace_by, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("queue_free"), &Node::queue_free);
	// The engine's Object binds it; deferred notifications reach it by name.
	ClassDB::bind_method(D_METHOD("notification", "what", "reversed"), &Node::notification, DEFVAL(false));

	ADD_PROPERTY(PropertyInfo(Variant::STRING_NAME, "name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_name", "get_name");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "owner", PROPERTY_HINT_RESOURCE_TYPE, "Node", PROPERTY_USAGE_NONE), "set_owner", "get_owner");

	ADD_SIGNAL(MethodInfo("ready"));
	ADD_SIGNAL(MethodInfo("renamed"));
	ADD_SIGNAL(MethodInfo("tree_entered"));
	ADD_SIGNAL(MethodInfo("tree_exiting"));
	ADD_SIGNAL(MethodInfo("tree_exited"));
	ADD_SIGNAL(MethodInfo("child_entered_tree", PropertyInfo(Variant::OBJECT, "node")));
	ADD_SIGNAL(MethodInfo("child_exiting_tree", PropertyInfo(Variant::OBJECT, "node")));
	ADD_SIGNAL(MethodInfo("child_order_changed"));
	ADD_SIGNAL(MethodInfo("replacing_by", PropertyInfo(Variant::OBJECT, "node")));
}

void Node::_native_notification(int p_what) {
	if (p_what != NOTIFICATION_PREDELETE) {
		return;
	}
	// As the engine does before an object is destroyed: the node leaves its
	// parent (and the tree) while it is still whole, then its children go.
	if (owner) {
		// Takes this node off its owner's list, which would otherwise keep a pointer to a
		// destroyed node.
		set_owner(nullptr);
	}
	// Nodes that have this one as owner must let go of it before it is gone.
	_release_owned_nodes();
	if (parent) {
		parent->remove_child(this);
	}
	_delete_children();
}

void Node::_release_owned_nodes() {
	// set_owner(nullptr) erases the node from this list, which is what ends the loop. Working from
	// the back avoids shifting the remaining entries.
	while (!owned.empty()) {
		owned.back()->set_owner(nullptr);
	}
}

void Node::_delete_children() {
	while (!children.empty()) {
		// The child's own predelete notification calls remove_child on this node, so the list
		// shrinks by one each round and needs no erase here.
		memdelete(children.back().node);
	}
}

// Names.

void Node::set_name(const StringName &p_name) {
	const String validated = validate_node_name(String(p_name));
	// Checked after validation; an empty name is refused and the old one stays.
	ERR_FAIL_COND(validated.is_empty());
	if (StringName(validated) == name) {
		return;
	}
	name = validated;
	if (parent) {
		// Runs with the new name already stored, so the final name can differ from the requested
		// one: "Box" beside another "Box" ends up as "Box2".
		parent->_validate_child_name(this, true);
	}
	emit_signal("renamed");
}

// p_except leaves out the child being named, which may already be in the list and would otherwise
// clash with itself.
bool Node::_has_child_named(const StringName &p_name, const Node *p_except) const {
	for (const Child &child : children) {
		if (child.node != p_except && child.node->name == p_name) {
			return true;
		}
	}
	return false;
}

// Makes the name of p_child unique among this node's children. A name that is set and free is
// kept; otherwise the flag chooses between a generated name with the serial number and a
// counted-up readable one.
void Node::_validate_child_name(Node *p_child, bool p_force_human_readable) {
	String candidate = String(p_child->name);
	const bool unnamed = candidate.is_empty();
	if (!unnamed && !_has_child_named(p_child->name, p_child)) {
		return;
	}
	if (!p_force_human_readable) {
		const String base = unnamed ? p_child->get_class() : candidate;
		p_child->name = "@" + base + "@" + String::num_uint64(++unreadable_name_serial);
		return;
	}
	if (unnamed) {
		candidate = p_child->get_class();
	}
	// With "Box" and "Box2" taken, a new "Box" tries "Box2" and settles on "Box3".
	while (_has_child_named(candidate, p_child)) {
		candidate = increase_numeric_suffix(candidate);
	}
	p_child->name = candidate;
}

// Children.

void Node::add_child(Node *p_node, bool p_force_readable_name, InternalMode p_internal) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND_MSG(p_node == this, "Can't add child '" + String(p_node->get_name()) + "' to itself.");
	ERR_FAIL_COND_MSG(p_node->parent, "Can't add child '" + String(p_node->get_name()) + "' to '" + String(get_name()) + "', already has a parent '" + String(p_node->parent->get_name()) + "'.");
	// Looks for p_node among the ancestors of this node; accepting one would close a loop, and
	// walks along parent pointers would never end.
	ERR_FAIL_COND_MSG(p_node->is_ancestor_of(this), "Can't add child '" + String(p_node->get_name()) + "' to '" + String(get_name()) + "' as it would result in a cyclic dependency since '" + String(p_node->get_name()) + "' is already a parent of '" + String(get_name()) + "'.");
	// A walk over the child list is under way, and inserting now would shift entries beneath it.
	ERR_FAIL_COND_MSG(blocked > 0, "Parent node is busy setting up children, `add_child()` failed. Consider using `add_child.call_deferred(child)` instead.");
	// The name is settled before insertion, so the notifications and signals that follow already
	// show the final one.
	_validate_child_name(p_node, p_force_readable_name);
	_add_child_nocheck(p_node, p_internal);
}

// Inserts without the checks of add_child. The list is kept in three runs: front internal,
// ordinary, back internal. Each new child goes to the end of its run, so adding ordinary N to [F,
// A, K], where K is back internal, gives [F, A, N, K]. The range helpers depend on this order.
void Node::_add_child_nocheck(Node *p_child, InternalMode p_internal) {
	Child entry;
	entry.node = p_child;
	entry.internal = p_internal;
	if (p_internal == INTERNAL_MODE_FRONT) {
		children.insert(children.begin() + _child_range_begin(false), entry);
	} else if (p_internal == INTERNAL_MODE_BACK) {
		children.push_back(entry);
	} else {
		children.insert(children.begin() + _child_range_end(false), entry);
	}
	// Must be set before _set_tree, because the enter walk reads the tree and viewport from the
	// parent.
	p_child->parent = this;
	p_child->notification(NOTIFICATION_PARENTED);
	if (tree) {
		p_child->_set_tree(tree);
	}
	notification(NOTIFICATION_CHILD_ORDER_CHANGED);
	emit_signal("child_order_changed");
}

void Node::remove_child(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND_MSG(blocked > 0, "Parent node is busy adding/removing children, `remove_child()` can't be called at this time. Consider using `remove_child.call_deferred(child)` instead.");
	ERR_FAIL_COND_MSG(p_node->parent != this, "Cannot remove child node '" + String(p_node->get_name()) + "' as it is not a child of this node.");
	// Leaving the tree comes first, while the parent link still stands, because the exit walk
	// emits child_exiting_tree on the parent. For a node outside a tree this changes nothing.
	p_node->_set_tree(nullptr);
	p_node->notification(NOTIFICATION_UNPARENTED);
	// The position is looked up only now, since handlers run above may have reordered the
	// children.
	children.erase(children.begin() + _find_child(p_node));
	p_node->parent = nullptr;
	notification(NOTIFICATION_CHILD_ORDER_CHANGED);
	emit_signal("child_order_changed");
	if (inside_tree) {
		// Comes after the unlinking, so the owner check sees the branch as already cut off from
		// its former ancestors.
		p_node->_propagate_after_exit_tree();
	}
}

int Node::_find_child(const Node *p_child) const {
	for (size_t i = 0; i < children.size(); i++) {
		if (children[i].node == p_child) {
			return int(i);
		}
	}
	return -1;
}

// Gives the index of the first child to count: 0 with internal children included, otherwise the
// first position after the front run.
int Node::_child_range_begin(bool p_include_internal) const {
	if (p_include_internal) {
		return 0;
	}
	int begin = 0;
	while (begin < int(children.size()) && children[begin].internal == INTERNAL_MODE_FRONT) {
		begin++;
	}
	return begin;
}

// Gives the index just past the last child to count, leaving out the back run unless internal
// children are included. Begin equals end when there are none to count.
int Node::_child_range_end(bool p_include_internal) const {
	int end = int(children.size());
	if (p_include_internal) {
		return end;
	}
	while (end > 0 && children[end - 1].internal == INTERNAL_MODE_BACK) {
		end--;
	}
	return end;
}

// Moves a child within the run of its own internal mode; p_to_index counts from the start of that
// run, and a negative one counts from its end. In [F, A, B, C, K] with ordinary A, B and C, the
// run covers 1 to 3, so index -1 becomes 2 and the target position 3.
void Node::move_child(Node *p_child_node, int32_t p_to_index) {
	ERR_FAIL_NULL(p_child_node);
	ERR_FAIL_COND_MSG(p_child_node->parent != this, "Child is not a child of this node.");
	const int from = _find_child(p_child_node);
	const InternalMode mode = children[from].internal;
	int range_begin = 0;
	int range_end = int(children.size());
	if (mode == INTERNAL_MODE_FRONT) {
		range_end = _child_range_begin(false);
	} else if (mode == INTERNAL_MODE_BACK) {
		range_begin = _child_range_end(false);
	} else {
		range_begin = _child_range_begin(false);
		range_end = _child_range_end(false);
	}
	const int count = range_end - range_begin;
	if (p_to_index < 0) {
		p_to_index += count;
	}
	ERR_FAIL_INDEX_MSG(p_to_index, count, "Invalid new child index: " + itos(p_to_index) + ".");
	const int to = range_begin + p_to_index;
	if (from == to) {
		return;
	}
	const Child moved = children[from];
	children.erase(children.begin() + from);
	// The target needs no correction after the erase: moving A from 1 to 3 in [F, A, B, C, K]
	// leaves [F, B, C, K], and inserting at 3 gives [F, B, C, A, K].
	children.insert(children.begin() + to, moved);
	// Children outside the span between the two positions keep their index and are not notified.
	for (int i = std::min(from, to); i <= std::max(from, to); i++) {
		children[i].node->notification(NOTIFICATION_MOVED_IN_PARENT);
	}
	notification(NOTIFICATION_CHILD_ORDER_CHANGED);
	emit_signal("child_order_changed");
}

int32_t Node::get_child_count(bool p_include_internal) const {
	return _child_range_end(p_include_internal) - _child_range_begin(p_include_internal);
}

Node *Node::get_child(int32_t p_idx, bool p_include_internal) const {
	const int32_t count = get_child_count(p_include_internal);
	// Negative indices count from the end, so -1 among three children means 2; what is still out
	// of range gives null and an error.
	if (p_idx < 0) {
		p_idx += count;
	}
	ERR_FAIL_INDEX_V(p_idx, count, nullptr);
	return children[_child_range_begin(p_include_internal) + p_idx].node;
}

TypedArray<Node> Node::get_children(bool p_include_internal) const {
	TypedArray<Node> result;
	for (int i = _child_range_begin(p_include_internal); i < _child_range_end(p_include_internal); i++) {
		result.push_back(children[i].node);
	}
	return result;
}

// Without a parent the result is -1. With two front internal children, a node at position 3 has
// index 3 when they are included and 1 when they are not.
int32_t Node::get_index(bool p_include_internal) const {
	if (!parent) {
		return -1;
	}
	const int position = parent->_find_child(this);
	const bool internal = parent->children[position].internal != INTERNAL_MODE_DISABLED;
	ERR_FAIL_COND_V_MSG(!p_include_internal && internal, -1, "Node is internal. Can't get index with 'include_internal' being false.");
	return position - parent->_child_range_begin(p_include_internal);
}

bool Node::is_ancestor_of(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, false);
	// Starts at the parent, so a node is not its own ancestor.
	for (const Node *p = p_node->parent; p; p = p->parent) {
		if (p == this) {
			return true;
		}
	}
	return false;
}

// Paths.

Node *Node::_get_child_by_name(const StringName &p_name) const {
	for (const Child &child : children) {
		if (child.node->name == p_name) {
			return child.node;
		}
	}
	return nullptr;
}

// Follows a path one name at a time and returns null, without an error, at the first part that
// leads nowhere. An absolute path needs this node to be in the tree.
Node *Node::get_node_or_null(const NodePath &p_path) const {
	ERR_FAIL_COND_V_MSG(!inside_tree && p_path.is_absolute(), nullptr, "Can't use get_node() with absolute paths from outside the active scene tree.");
	// Null stands for the point above the root, where an absolute path starts; its first name must
	// then match the root's own name.
	Node *current = p_path.is_absolute() ? nullptr : const_cast<Node *>(this);
	Node *root = const_cast<Node *>(this);
	while (root->parent) {
		root = root->parent;
	}
	for (int64_t i = 0; i < p_path.get_name_count(); i++) {
		const StringName part = p_path.get_name(i);
		Node *next = nullptr;
		if (part == StringName(".")) {
			next = current;
		} else if (part == StringName("..")) {
			next = current ? current->parent : nullptr;
		} else if (!current) {
			next = part == root->name ? root : nullptr;
		} else {
			next = current->_get_child_by_name(part);
		}
		if (!next) {
			return nullptr;
		}
		current = next;
	}
	return current;
}

// Text for error messages: the full path inside the tree, otherwise the name, or the class if
// there is no name.
String Node::_get_description() const {
	if (inside_tree) {
		return String(get_path());
	}
	const String own_name = String(name);
	return own_name.is_empty() ? get_class() : own_name;
}

Node *Node::get_node_internal(const NodePath &p_path) const {
	// Same lookup as get_node_or_null, but a miss is also reported as an error.
	Node *node = get_node_or_null(p_path);
	if (unlikely(!node)) {
		const String kind = p_path.is_absolute() ? "absolute path attempted from" : "relative to";
		ERR_FAIL_V_MSG(nullptr, "Node not found: \"" + String(p_path) + "\" (" + kind + " \"" + _get_description() + "\").");
	}
	return node;
}

bool Node::has_node(const NodePath &p_path) const {
	return get_node_or_null(p_path) != nullptr;
}

NodePath Node::get_path() const {
	ERR_FAIL_COND_V_MSG(!inside_tree, NodePath(), "Cannot get path of node as it is not in a scene tree.");
	String path;
	for (const Node *n = this; n; n = n->parent) {
		// Built from the node upwards by prepending: "/Player", then "/Main/Player", then
		// "/root/Main/Player".
		path = "/" + String(n->name) + path;
	}
	return NodePath(path);
}

// The tree.

SceneTree *Node::get_tree() const {
	ERR_FAIL_NULL_V(tree, nullptr);
	return tree;
}

// Moves the branch under this node out of its current tree, if it has one, and then into p_tree,
// if that is not null.
void Node::_set_tree(SceneTree *p_tree) {
	if (tree) {
		_propagate_exit_tree();
	}
	tree = p_tree;
	if (tree) {
		_propagate_enter_tree();
		// If the parent is not ready yet, its own _propagate_ready will reach this node later, so
		// starting here would run the ready step too early.
		if (!parent || parent->ready_notified) {
			_propagate_ready();
		}
	}
}

void Node::_propagate_enter_tree() {
	if (parent) {
		// Only the top of the branch gets its tree from _set_tree; the nodes below copy it from
		// their parent here.
		tree = parent->tree;
	}
	inside_tree = true;
	// A viewport is its own viewport; other nodes take over the one their parent uses.
	viewport = Object::cast_to<Viewport>(this);
	if (!viewport && parent) {
		viewport = parent->viewport;
	}
	// Parents are notified before their children. blocked is not raised yet by this walk, so a
	// handler may still add children to this node.
	notification(NOTIFICATION_ENTER_TREE);
	emit_signal("tree_entered");
	if (parent) {
		parent->emit_signal("child_entered_tree", this);
	}
	blocked++;
	for (size_t i = 0; i < children.size(); i++) {
		// A child added by a handler above has already entered through _add_child_nocheck and must
		// not enter twice.
		if (!children[i].node->inside_tree) {
			children[i].node->_propagate_enter_tree();
		}
	}
	blocked--;
}

void Node::_propagate_ready() {
	// Set before the notifications, so a child added from a ready handler of this node becomes
	// ready at once.
	ready_notified = true;
	blocked++;
	for (size_t i = 0; i < children.size(); i++) {
		// Children come first, so a node's ready handler finds the nodes below it ready.
		children[i].node->_propagate_ready();
	}
	blocked--;
	notification(NOTIFICATION_POST_ENTER_TREE);
	// NOTIFICATION_READY and the signal are held to one run by this flag, while
	// NOTIFICATION_POST_ENTER_TREE above comes again on each re-entry.
	if (ready_first) {
		ready_first = false;
		notification(NOTIFICATION_READY);
		emit_signal("ready");
	}
}

// The reverse of entering: last child first, and children before their parent.
void Node::_propagate_exit_tree() {
	blocked++;
	for (size_t i = children.size(); i > 0; i--) {
		children[i - 1].node->_propagate_exit_tree();
	}
	blocked--;
	emit_signal("tree_exiting");
	notification(NOTIFICATION_EXIT_TREE, true);
	if (parent) {
		parent->emit_signal("child_exiting_tree", this);
	}
	// Cleared only after the handlers have run, so they can still use the tree and the path.
	// Resetting ready_notified makes the next entry go through the ready walk again.
	viewport = nullptr;
	inside_tree = false;
	ready_notified = false;
	tree = nullptr;
}

void Node::_propagate_after_exit_tree() {
	// An owner outside the removed branch no longer owns the node.
	if (owner && !owner->is_ancestor_of(this)) {
		set_owner(nullptr);
	}
	blocked++;
	for (size_t i = children.size(); i > 0; i--) {
		children[i - 1].node->_propagate_after_exit_tree();
	}
	blocked--;
	// Sent once the nodes below have sent theirs, with the whole branch already out of the tree.
	emit_signal("tree_exited");
}

// Groups.

void Node::add_to_group(const StringName &p_group, bool p_persistent) {
	ERR_FAIL_COND(p_group.is_empty());
	// Adding again changes nothing, not even the persistent flag of the existing entry.
	if (is_in_group(p_group)) {
		return;
	}
	Group group;
	group.name = p_group;
	group.persistent = p_persistent;
	groups.push_back(group);
}

void Node::remove_from_group(const StringName &p_group) {
	groups.erase(std::remove_if(groups.begin(), groups.end(), [&](const Group &p_entry) { return p_entry.name == p_group; }), groups.end());
}

bool Node::is_in_group(const StringName &p_group) const {
	return std::any_of(groups.begin(), groups.end(), [&](const Group &p_entry) { return p_entry.name == p_group; });
}

TypedArray<StringName> Node::get_groups() const {
	TypedArray<StringName> result;
	for (const Group &group : groups) {
		result.push_back(group.name);
	}
	return result;
}

// Owner.

void Node::set_owner(Node *p_owner) {
	// The old link is undone before the new owner is checked, so a refused owner leaves the node
	// with none.
	if (owner) {
		std::vector<Node *> &list = owner->owned;
		list.erase(std::find(list.begin(), list.end(), this));
		owner = nullptr;
	}
	ERR_FAIL_COND(p_owner == this);
	if (!p_owner) {
		return;
	}
	ERR_FAIL_COND_MSG(!p_owner->is_ancestor_of(this), "Invalid owner. Owner must be an ancestor in the tree.");
	// Both ends are written together; _release_owned_nodes relies on the owner's list being
	// complete.
	owner = p_owner;
	owner->owned.push_back(this);
}

// Replacement and deletion.

void Node::_collect_owned_by(const Node *p_owner, Node *p_node, std::vector<Node *> &r_nodes) {
	if (p_node->owner == p_owner) {
		r_nodes.push_back(p_node);
	}
	for (const Child &child : p_node->children) {
		_collect_owned_by(p_owner, child.node, r_nodes);
	}
}

void Node::_restore_owner(Node *p_node, Node *p_owner) {
	// Tests what set_owner would reject, so a node whose former owner is no longer above it is
	// skipped without an error.
	if (p_owner && p_owner != p_node && p_owner->is_ancestor_of(p_node) && p_node->owner != p_owner) {
		p_node->set_owner(p_owner);
	}
}

// Puts p_node in this node's place: same position under the parent, the ordinary children moved
// over, and owners set again where they still apply. This node ends up detached but is not
// deleted.
void Node::replace_by(Node *p_node, bool p_keep_groups) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND(p_node->parent);

	// Leaving the tree clears owners outside the branch; note them first.
	Node *new_owner = owner == this ? p_node : owner;
	// A copy, because the moves below change the live list.
	const std::vector<Node *> owned_by_this = owned;
	std::vector<Node *> owned_by_owner;
	if (owner) {
		for (const Child &child : children) {
			_collect_owned_by(owner, child.node, owned_by_owner);
		}
	}
	if (p_keep_groups) {
		for (const Group &group : groups) {
			p_node->add_to_group(group.name, group.persistent);
		}
	}

	if (parent) {
		Node *old_parent = parent;
		// Read before removal, while the position still exists. In [A, this, C] it is 1: removing
		// leaves [A, C], adding gives [A, C, N], and moving N to 1 gives [A, N, C].
		const int32_t index_in_parent = get_index(false);
		old_parent->remove_child(this);
		old_parent->add_child(p_node);
		old_parent->move_child(p_node, index_in_parent);
	}
	emit_signal("replacing_by", p_node);

	// Taking the first child each time and appending it keeps the order. Internal children are not
	// counted and stay behind.
	while (get_child_count(false) > 0) {
		Node *child = get_child(0, false);
		Node *child_owner = child->owner == this ? p_node : child->owner;
		remove_child(child);
		// Cleared before the child gets its new parent; _restore_owner then sets the owner again
		// if it is an ancestor there.
		child->set_owner(nullptr);
		p_node->add_child(child);
		_restore_owner(child, child_owner);
	}

	_restore_owner(p_node, new_owner);
	// Deeper nodes can get their owner back only now, when the branches they belong to hang below
	// p_node.
	for (Node *node : owned_by_this) {
		_restore_owner(node, p_node);
	}
	for (Node *node : owned_by_owner) {
		_restore_owner(node, new_owner);
	}
}

void Node::queue_free() {
	// A node outside the tree has no tree of its own to queue on and falls back to the singleton.
	SceneTree *deleting_tree = inside_tree ? tree : SceneTree::singleton;
	ERR_FAIL_NULL_MSG(deleting_tree, "Can't queue free a node when no SceneTree is available.");
	deleting_tree->queue_delete(this);
}

bool Node::is_queued_for_deletion() const {
	return SceneTree::singleton && SceneTree::singleton->_is_queued_for_deletion(this);
}

void Node::notify_deferred_thread_group(int32_t p_what) {
	// The call is looked up by name when the queue is flushed; the missing second argument then
	// takes its bound default, false.
	standin::MessageQueue::push_call(Callable(this, "notification"), Array::make(p_what));
}

} // namespace godot
