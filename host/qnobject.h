/// \file
/// Host object model: the objects, slots, lists and texts of the host's
/// object database, as the module sees them.
///
/// The module only calls these; a host provides them (on this machine the
/// stand-in host library `qnhost` does). Every object a module call opens is
/// a light handle: constructing one looks a record up, IsValid() tells whether
/// the record exists, and destroying the handle never deletes the record.
///
/// Buffers: wherever the host writes a text into a caller's buffer the caller
/// says how large the buffer is (the last, defaulted, parameter); the host
/// writes at most cap-1 characters and a terminating zero. A read that does
/// not fit is truncated and still succeeds; a caller that must refuse long
/// texts reads the slot into a CqnSlot and checks its length.
#ifndef STPROP_HOST_QNOBJECT_H
#define STPROP_HOST_QNOBJECT_H

#include <cstddef>
#include <string>
#include <vector>

/// The host's symbols keep default visibility on both sides of the seam.
#define QNHOST_API __attribute__((visibility("default")))

/// Widths of the host's fixed text buffers.
enum : std::size_t {
  QN_NAME_LEN = 128,     ///< names and units
  QN_TEXT_LEN = 256,     ///< slot texts
  QN_MESSAGE_LEN = 512,  ///< messages and line names
};

/// Class ids of the object kinds the module meets.
enum : unsigned long {
  QN_CLASS_GENERIC = 100,      ///< generic objects (maps, composition objects, ...)
  QN_CLASS_SIMCASE_705 = 705,  ///< simulator-case objects
  QN_CLASS_SIMCASE_805 = 805,
  QN_CLASS_SIMCASE_905 = 905,
  QN_CLASS_STREAM_3005 = 3005,  ///< project streams
  QN_CLASS_STREAM_3105 = 3105,
  QN_CLASS_STREAM_3205 = 3205,
  QN_CLASS_STREAM_3305 = 3305,
};

/// The host's enumeration of simulator kinds, stored with a simulator case.
enum QN_SIMULATOR_TYPE {
  QN_SIM_NONE = 0,
  QN_SIM_TAMREL = 1,
  QN_SIM_MORKIN = 2,
  QN_SIM_DALVOR = 3,
  QN_SIM_VOKEL = 4,
  QN_SIM_QUESNA = 5,
  QN_SIM_ZYK = 6,
};

// ---------------------------------------------------------------------------
/// Heap for host objects. Objects the module creates are allocated on the
/// host's heap and freed through their virtual deleting destructors.
class QNHOST_API CqnBaseMem {
 public:
  /// Allocates size bytes on the host heap.
  static void* operator new(std::size_t size);
  /// Allocates size bytes on the host heap, from a pool of the host's choice.
  static void* operator new(std::size_t size, int pool);
  /// Frees a block of the host heap.
  static void operator delete(void* p) noexcept;
  /// Frees a block allocated from a pool.
  static void operator delete(void* p, int pool) noexcept;
};

// ---------------------------------------------------------------------------
/// Ordered list of texts.
class QNHOST_API CDLList : public CqnBaseMem {
 public:
  /// Frees the items.
  virtual ~CDLList();
  /// Number of items.
  int GetLength() const;

 protected:
  /// The items, in order.
  std::vector<std::string> items_;
};

/// List of texts: the host's names lists and values lists.
class QNHOST_API CStrList : public CDLList {
 public:
  /// An empty list.
  CStrList();
  /// A copy of other's items.
  CStrList(const CStrList& other);
  /// Replaces the items by a copy of other's.
  CStrList& operator=(const CStrList& other);
  /// Frees the items.
  ~CStrList() override;

  /// The text at index (0-based), or null when out of range. The second
  /// argument is reserved and passed as null.
  const char* GetTextAt(int index, void* reserved = nullptr) const;
  /// Appends a copy of text (null appends the empty text); returns 1.
  int Append(const char* text, int flags = 0);
  /// Nonzero when an item equals text exactly.
  int IsMember(const char* text) const;
  /// Removes every item.
  void RemoveAll();
  ///@{
  /// Direct access for the host's own code and tests.
  const std::vector<std::string>& Items() const { return items_; }
  std::vector<std::string>& Items() { return items_; }
  ///@}
};

// ---------------------------------------------------------------------------
/// Host text.
class QNHOST_API CqnString : public CqnBaseMem {
 public:
  /// The empty text.
  CqnString();
  /// A copy of text (null gives the empty text).
  CqnString(const char* text);  // NOLINT: implicit, as the host's texts are
  /// A copy of other.
  CqnString(const CqnString& other);
  /// Replaces the text by a copy of other.
  CqnString& operator=(const CqnString& other);
  /// Replaces the text by a copy of text (null: empty).
  CqnString& operator=(const char* text);
  /// Frees the text.
  virtual ~CqnString();

  int Find(const char* sub) const;  ///< position, or -1 when absent
  /// Position of the first c, or -1 when absent.
  int Find(char c) const;
  /// Number of characters.
  int GetLength() const;
  char GetAt(int index) const;  ///< 0 when out of range
  /// The same as GetAt(index).
  char operator[](int index) const { return GetAt(index); }
  /// Nonzero for the empty text.
  int IsEmpty() const;
  int IsBlank() const;  ///< empty or only blanks/tabs
  /// The text, zero-terminated; valid while the object lives unchanged.
  const char* Text() const;
  /// The first count characters (all when fewer).
  CqnString Left(int count) const;

 private:
  std::string text_;
};

/// The host's text utilities.
class QNHOST_API CqnStringLib {
 public:
  /// Reads text as a number into value; 0 when it is not one.
  static double APIConvertToDouble(const char* text, double& value);
};

// ---------------------------------------------------------------------------
/// One slot's whole value, as read by GetValue into a slot.
class QNHOST_API CqnSlot : public CqnBaseMem {
 public:
  /// An empty slot value; name and type are the host's bookkeeping.
  CqnSlot(const char* name = nullptr, int type = 0);
  /// A copy of other.
  CqnSlot(const CqnSlot& other);
  /// Replaces the value by a copy of other.
  CqnSlot& operator=(const CqnSlot& other);
  /// Frees the value.
  virtual ~CqnSlot();

  /// Nonzero when the slot holds a number.
  int IsNumber() const;
  int HasUnits() const;  ///< a number with a non-empty units text
  /// The number (0 unless IsNumber()).
  double Number() const;
  /// The units text of a number (empty when none).
  const char* Units() const;
  /// Nonzero when the slot holds a text.
  int IsText() const;
  /// The text (empty unless IsText()).
  const char* Text() const;
  /// Nonzero when the slot holds a list.
  int IsList() const;
  /// The list (empty unless IsList()).
  const CStrList& List() const;
  /// Makes the value empty (no number, text or list).
  void Clear();

  ///@{
  /// Filling (the host's own code).
  void SetNumber(double value, const char* units);
  void SetText(const char* text);
  void SetList(const CStrList& list);
  ///@}

 private:
  int kind_ = 0;  ///< 0 none, 1 number, 2 text, 3 list
  double number_ = 0.0;
  std::string name_;
  std::string text_;  ///< units of a number, or the text
  CStrList list_;
};

// ---------------------------------------------------------------------------
/// Base of every handle the host hands out.
class QNHOST_API CqnBase : public CqnBaseMem {
 public:
  /// Closes the handle; never deletes what it names.
  virtual ~CqnBase();
  /// Nonzero when the handle names an existing record.
  virtual int IsValid() const;
  /// The user instance the handle was opened under.
  virtual unsigned long UserInstance() const;

 protected:
  /// Only derived handles are made.
  CqnBase() = default;
  /// A copy names the same record.
  CqnBase(const CqnBase&) = default;
  /// Makes this handle name the other's record.
  CqnBase& operator=(const CqnBase&) = default;
};

/// A handle on one record of a file of the store. fileId/recordId are the
/// store's own ids (0 = none).
class QNHOST_API CqnBaseObject : public CqnBase {
 public:
  /// Closes the handle; the record stays.
  ~CqnBaseObject() override;
  /// Nonzero when the handle names an existing record.
  int IsValid() const override;
  /// The user instance the handle was opened under.
  unsigned long UserInstance() const override;

  /// The object's name.
  const char* ObjectName() const;
  /// The object's class id (QN_CLASS_...).
  unsigned long ClassId() const;
  const char* FnWithPath() const;  ///< database file with its path
  const char* Fn() const;          ///< database file without its path

  ///@{
  /// The store ids this handle names (for the host's own code).
  unsigned long FileId() const { return file_id_; }
  unsigned long RecordId() const { return record_id_; }
  ///@}

 protected:
  /// An invalid handle, bound by a derived constructor.
  CqnBaseObject() = default;
  /// Makes the handle name a record of the store.
  void Bind(unsigned long file_id, unsigned long record_id, const char* name,
            unsigned long class_id);

  /// Store id of the record's file (0: none).
  unsigned long file_id_ = 0;
  /// Store id of the record (0: none).
  unsigned long record_id_ = 0;
  /// The record's class id.
  unsigned long class_id_ = 0;
  /// The record's object name.
  std::string name_;
  /// The database file with its path (Fn() is its part after the last '/').
  std::string file_;
  /// The user instance the handle was opened under.
  unsigned long user_instance_ = 0;
};

/// An object that holds slots: the module reads and writes through it.
class QNHOST_API CqnValueObject : public CqnBaseObject {
 public:
  /// Closes the handle; the object stays.
  ~CqnValueObject() override;

  ///@{
  /// Reads of the object's own slot. Each answers nonzero when the slot holds
  /// that kind of value.
  virtual int GetValue(const char* slot, char* text, std::size_t cap = QN_TEXT_LEN);
  virtual int GetValue(const char* slot, double& number, char* units,
                       std::size_t cap = QN_NAME_LEN);
  virtual int GetValue(const char* slot, CqnSlot& value);
  ///@}

  ///@{
  /// The same, also from the objects this one inherits from (its parents in
  /// order, depth first, each visited once). The last argument is null.
  virtual int GetValueWithInheritance(const char* slot, char* text, void* reserved,
                                      std::size_t cap = QN_TEXT_LEN);
  virtual int GetValueWithInheritance(const char* slot, double& number, char* units, void* reserved,
                                      std::size_t cap = QN_NAME_LEN);
  virtual int GetValueWithInheritance(const char* slot, CqnSlot& value, void* reserved);
  ///@}

  ///@{
  /// Writes; nonzero when written. A null units text writes no units.
  virtual int SetValue(const char* slot, double number, const char* units, int flags);
  virtual int SetValue(const char* slot, const char* text, int flags);
  virtual int SetValue(const char* slot, const CStrList& list, int flags);
  ///@}

  /// Removes slot from the object; nonzero when it was there.
  virtual int DeleteAttribute(const char* slot);
  /// All slot names and their value texts (lists in text form, a number with
  /// units as "1000 LB/H").
  int LoadAllSlots(CStrList& names, CStrList& values, int a, int b);

 protected:
  /// Only derived handles are made.
  CqnValueObject() = default;
};

class CqnProject;
class CqnSimCase;

/// A stream of the project. The line name defaults to the object name.
class QNHOST_API CqnStream : public CqnValueObject {
 public:
  /// Opens the stream name of class class_id in the project's file.
  CqnStream(const char* name, unsigned long class_id, CqnProject* project, int flags);
  /// Closes the handle; the stream stays.
  ~CqnStream() override;
  /// The stream's line name into buffer (cap bytes); nonzero on success.
  virtual int GetLineName(char* buffer, std::size_t cap = QN_MESSAGE_LEN);
};

/// An object of a simulator case.
class QNHOST_API CqnSimCaseObject : public CqnValueObject {
 public:
  /// Opens the object name of class class_id in the simulator case's file.
  CqnSimCaseObject(const char* name, unsigned long class_id, CqnSimCase* sim_case, int flags);
  /// Closes the handle; the object stays.
  ~CqnSimCaseObject() override;
  int SimType() const;  ///< QN_SIMULATOR_TYPE of the simulator case

 private:
  int sim_type_ = 0;
};

/// A named generic object of a database file; create = 1 makes it when absent.
class QNHOST_API CqnGenericObject : public CqnValueObject {
 public:
  /// Opens (create = 1: makes when absent) the generic object name of file.
  CqnGenericObject(unsigned long user_instance, const char* file, const char* name, int create,
                   void* reserved, int flags);
  /// Closes the handle; the object stays.
  ~CqnGenericObject() override;
  /// Fills names with the object's parents, in order; nonzero on success.
  int GetParents(CStrList& names);

 protected:
  /// An invalid handle, bound by a derived constructor.
  CqnGenericObject() = default;
};

/// A generic object of the property library's data file, opened under the
/// instance number that file was opened with.
class QNHOST_API CqnSysGenericObject : public CqnGenericObject {
 public:
  /// Opens the object name of the data file file, opened under instance.
  CqnSysGenericObject(unsigned long instance, const char* file, const char* name, int flags,
                      void* reserved);
  /// Closes the handle; the object stays.
  ~CqnSysGenericObject() override;
};

/// The project named by the two project texts (its database file, its name).
class QNHOST_API CqnProject : public CqnBaseObject {
 public:
  /// Opens the project project_name of project_file; a, b and c are reserved.
  CqnProject(unsigned long user_instance, const char* project_file, const char* project_name,
             int flags, void* a, void* b, int c);
  /// Closes the handle; the project stays.
  ~CqnProject() override;
};

/// A simulator case of a project; its SimType is the stored one, or the type
/// given at construction when the store keeps none.
class QNHOST_API CqnSimCase : public CqnBaseObject {
 public:
  /// Opens the simulator case name of the project.
  CqnSimCase(unsigned long user_instance, const char* name, const char* project_file,
             const char* project_name, int flags, int sim_type);
  /// Closes the handle; the simulator case stays.
  ~CqnSimCase() override;
  /// The simulator case's QN_SIMULATOR_TYPE.
  int SimType() const;

 private:
  int sim_type_ = 0;
};

/// Database handle of one file: existence tests and deletion of generic
/// objects by name.
class QNHOST_API CqnODB : public CqnBase {
 public:
  /// A handle on the database file file; not yet open.
  CqnODB(unsigned long user_instance, const char* file, int flags);
  /// Closes the file when this handle opened it.
  ~CqnODB() override;
  /// Nonzero when the file exists.
  int IsValid() const override;
  /// Opens the file; nonzero on success.
  int Open(int flags);
  /// Nonzero when the open file holds an object of that name.
  int ObjectExists(const char* name);
  /// Deletes the generic objects of that name; nonzero on success.
  int DeleteObjects(const char* name);
  /// Closes the file; nonzero on success.
  int Close(int flags);

 private:
  unsigned long file_id_ = 0;
  unsigned long user_instance_ = 0;
  int open_ = 0;
};

// ---------------------------------------------------------------------------
/// The host's list library (text form: items separated by blanks; an item
/// holding a blank or a quote, or an empty item, is written in double quotes
/// with backslash escapes).

/// Copies the first item of list_text into item (cap bytes) and removes it,
/// with the blanks after it, from list_text. Returns 1 when an item was taken,
/// 0 when the list was empty.
QNHOST_API int list_pop_first(char* list_text, char* item, std::size_t cap = QN_TEXT_LEN);

/// The list handles are a names list and a values list (CStrList), parallel,
/// as LoadAllSlots fills them. Returns the value text of slot, or null.
QNHOST_API const char* list2_get_slot_value(void* list_a, void* list_b, const char* slot,
                                            int* ignored);

/// Reorders both lists together by the numeric value of values, largest
/// first; values that are not numbers come after every number; ties keep
/// their order. Returns 1.
QNHOST_API int list2_sort_slots_numeric(CStrList* values, CStrList* names, int flags);

#endif
