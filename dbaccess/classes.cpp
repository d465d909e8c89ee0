// The four classes: each answers IUnknown, IDispatch and its own interface,
// and every method of every interface calls the one body.
#include "dbaccess/classes.h"

#include "dbaccess/capsule_server.h"
#include "dbaccess/method_list.h"

#include "platform/com/typeinfo.h"

namespace dbaccess {

namespace {

using tavisk::com::DispatchMember;
using tavisk::com::DispatchTable;
using tavisk::com::DispatchWithTypeInfo;
using tavisk::com::TypeDescription;
using tavisk::com::TypeLibraryDescription;
using tavisk::com::UnknownBase;

// The methods of each interface, passed on to the body of Derived.
#define DBACCESS_FORWARD(Iface, Name, Params, Args, DispatchArgs, Count, Kinds)                               \
  HRESULT STDMETHODCALLTYPE Name Params override { return static_cast<Derived *>(this)->Body.Name Args; }

// Builds COM classes out of macro method lists. Methods1 to Methods4 form a chain in which each
// level adds one list of overrides, so the fourth class inherits the forwarders of the first
// three. An override casts itself to Derived and calls the method of the same name on its Body.
// The same lists also produce the dispatch functions, the member tables and the type information,
// so a method is described in one place for both ways of calling it.
template <class Derived, class Base> class Methods1 : public Base {
public:
  DBACCESS_METHODS_1(DBACCESS_FORWARD)
};
template <class Derived, class Base> class Methods2 : public Methods1<Derived, Base> {
public:
  DBACCESS_METHODS_2(DBACCESS_FORWARD)
};
template <class Derived, class Base> class Methods3 : public Methods2<Derived, Base> {
public:
  DBACCESS_METHODS_3(DBACCESS_FORWARD)
};
template <class Derived, class Base> class Methods4 : public Methods3<Derived, Base> {
public:
  DBACCESS_METHODS_4(DBACCESS_FORWARD)
};

// A dispatch call goes through the interface's own slot, so Invoke and the
// virtual table reach the same code. The result is pResult.
#define DBACCESS_DISPATCH_CALL(Iface, Name, Params, Args, DispatchArgs, Count, Kinds)                         \
  HRESULT dispatch##Name(IDispatch *Self, VARIANT *A, VARIANT *Out) {                                         \
    LONG Result = 0;                                                                                          \
    HRESULT Called = static_cast<Iface *>(Self)->Name DispatchArgs;                                            \
    Out->vt = VT_I4;                                                                                          \
    Out->lVal = Result;                                                                                       \
    return Called;                                                                                            \
  }
// Creates one free function per method, such as dispatchIsPAL. They must come before the member
// tables, which store their addresses.
DBACCESS_METHODS_1(DBACCESS_DISPATCH_CALL)
DBACCESS_METHODS_2(DBACCESS_DISPATCH_CALL)
DBACCESS_METHODS_3(DBACCESS_DISPATCH_CALL)
DBACCESS_METHODS_4(DBACCESS_DISPATCH_CALL)

constexpr VARTYPE V = VT_I4;
// Marks a pointer argument; buffers and texts use it too, since their addresses travel as LONG
// pointers.
constexpr VARTYPE P = VT_BYREF | VT_I4;
// Strips the parentheses from a list of kinds. The list needs them to pass through the macros as a
// single argument despite its commas: (V, P, P) becomes V, P, P.
#define DBACCESS_UNPAREN(...) __VA_ARGS__
// One table row; IsPAL yields DISPID_IsPAL, the name "IsPAL" and dispatchIsPAL. The trailing comma
// lets the rows of several lists follow one another.
#define DBACCESS_DISPATCH_ROW(Iface, Name, Params, Args, DispatchArgs, Count, Kinds)                          \
  DispatchMember{DISPID_##Name, #Name, DISPATCH_METHOD, Count, {DBACCESS_UNPAREN Kinds}, dispatch##Name},

constexpr DispatchMember Members1[] = {DBACCESS_METHODS_1(DBACCESS_DISPATCH_ROW)};
// Each later table repeats the earlier lists before its own, as the interfaces inherit: 30 rows
// plus 11 make 41.
constexpr DispatchMember Members2[] = {DBACCESS_METHODS_1(DBACCESS_DISPATCH_ROW)
                                           DBACCESS_METHODS_2(DBACCESS_DISPATCH_ROW)};
constexpr DispatchMember Members3[] = {DBACCESS_METHODS_1(DBACCESS_DISPATCH_ROW) DBACCESS_METHODS_2(
    DBACCESS_DISPATCH_ROW) DBACCESS_METHODS_3(DBACCESS_DISPATCH_ROW)};
constexpr DispatchMember Members4[] = {
    DBACCESS_METHODS_1(DBACCESS_DISPATCH_ROW) DBACCESS_METHODS_2(DBACCESS_DISPATCH_ROW)
        DBACCESS_METHODS_3(DBACCESS_DISPATCH_ROW) DBACCESS_METHODS_4(DBACCESS_DISPATCH_ROW)};
// The totals equal the highest dispatch identifier of each interface: 30, 41, 42 and 45. A method
// added to a list stops the build until its count is updated here; the order of the rows is not
// checked.
static_assert(std::size(Members1) == 30 && std::size(Members2) == 41 && std::size(Members3) == 42 &&
              std::size(Members4) == 45);

// The tables are named objects with static storage, which lets them be template arguments of
// Qvxservice.
constexpr DispatchTable Table1(Members1);
constexpr DispatchTable Table2(Members2);
constexpr DispatchTable Table3(Members3);
constexpr DispatchTable Table4(Members4);

// The type information is made of the same rows: each method answers its
// pResult.
extern const TypeLibraryDescription Library;
// The position in this array is the TypeIndex given to Qvxservice, so the order must match the
// aliases below. The entries and Library point at each other, hence the declaration of Library
// ahead of its definition.
const TypeDescription Types[] = {
    {"IQvxserviceRtn", &IID_IQvxserviceRtn, Members1, std::size(Members1), VT_I4, &Library},
    {"IQvxserviceRtn2", &IID_IQvxserviceRtn2, Members2, std::size(Members2), VT_I4, &Library},
    {"IQvxserviceRtn3", &IID_IQvxserviceRtn3, Members3, std::size(Members3), VT_I4, &Library},
    {"IQvxserviceRtn4", &IID_IQvxserviceRtn4, Members4, std::size(Members4), VT_I4, &Library},
};
const TypeLibraryDescription Library{&LIBID_DBACCESSLib, "dbaccess 1.0 Type Library", 1, 0, Types, std::size(Types)};

// One COM class: it passes itself as Derived to the Methods chain, which sits on the IDispatch
// implementation for Interface. OwnIid, Table, TypeIndex and Methods must all belong to the same
// interface, since nothing here checks that they agree.
template <class Interface, const IID &OwnIid, const DispatchTable &Table, size_t TypeIndex,
          template <class, class> class Methods>
class Qvxservice final
    : public UnknownBase,
      public Methods<Qvxservice<Interface, OwnIid, Table, TypeIndex, Methods>, DispatchWithTypeInfo<Interface>> {
public:
  // Outer is the controlling object when this one is aggregated, and null otherwise.
  explicit Qvxservice(IUnknown *Outer) : UnknownBase(Outer) {}
  TAVISK_DELEGATING_IUNKNOWN

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID Asked, void **Object) override {
    if (!Object)
      return E_POINTER;
    // Both identifiers get the same pointer, because Interface derives from IDispatch. Earlier
    // interfaces are not matched: the fourth class asked for IID_IQvxserviceRtn3 goes on to
    // UnknownBase.
    if (Asked == OwnIid || Asked == IID_IDispatch)
      return getInterface(static_cast<Interface *>(this), Object);
    return UnknownBase::NonDelegatingQueryInterface(Asked, Object);
  }

  // Public because the forwarders in the Methods templates reach it from outside this class. Each
  // COM object has its own, so handles and the last error are not shared between objects.
  CQvxserviceRtn Body;

protected:
  const DispatchTable &dispatchTable() const override { return Table; }
  const TypeDescription &typeDescription() const override { return Types[TypeIndex]; }
};

using QvxserviceRtn = Qvxservice<IQvxserviceRtn, IID_IQvxserviceRtn, Table1, 0, Methods1>;
using QvxserviceRtn2 = Qvxservice<IQvxserviceRtn2, IID_IQvxserviceRtn2, Table2, 1, Methods2>;
using QvxserviceRtn3 = Qvxservice<IQvxserviceRtn3, IID_IQvxserviceRtn3, Table3, 2, Methods3>;
using QvxserviceRtn4 = Qvxservice<IQvxserviceRtn4, IID_IQvxserviceRtn4, Table4, 3, Methods4>;

} // namespace

// Library has internal linkage in the unnamed namespace, so other files get at it through this
// function.
const tavisk::com::TypeLibraryDescription &typeLibrary() { return Library; }

// Pairs each class identifier with the function that creates its objects. The extern declaration
// in classes.h gives the array external linkage, which a const array would otherwise lack.
const tavisk::com::ClassEntry Classes[4] = {
    {&CLSID_QvxserviceRtn, tavisk::com::createInstance<QvxserviceRtn>, false},
    {&CLSID_QvxserviceRtn2, tavisk::com::createInstance<QvxserviceRtn2>, false},
    {&CLSID_QvxserviceRtn3, tavisk::com::createInstance<QvxserviceRtn3>, false},
    {&CLSID_QvxserviceRtn4, tavisk::com::createInstance<QvxserviceRtn4>, false},
};

} // namespace dbaccess
