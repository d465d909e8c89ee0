/*
 * Answers ITypeInfo and ITypeLib calls out of constant description tables, which are referred to
 * and not copied. LoadRegTypeLib turns a library identifier and version into a path from the
 * registry and passes it to LoadTypeLib, which loads the module, asks its exported function for
 * the table and wraps both in a TableTypeLib. The library makes a new TableTypeInfo for each
 * request and names itself as owner, so the module holding the table stays loaded while an info
 * lives. An info from createTypeInfo has no owner, so its caller must keep the table alive.
 * Attributes and function descriptions are allocated per call and go back through the matching
 * release method.
 */
#include "platform/com/typeinfo.h"

#include "platform/com/counted.h"
#include "platform/com/internal/class_keys.h"
#include "platform/com/registration.h"
#include "platform/kernel/modules.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

namespace tavisk::com {

namespace {

// A null text becomes an empty string. The result is a new BSTR that the receiver frees.
BSTR textOf(const char *Text) { return SysAllocString(Text ? Text : ""); }

// What GetDocumentation answers, for the out parameters the caller asked:
// a name and a documentation string, no help.
HRESULT answerDocumentation(const char *NameText, const char *DocText, BSTR *Name, BSTR *DocString,
                            DWORD *HelpContext, BSTR *HelpFile) {
  if (Name)
    *Name = textOf(NameText);
  // A missing documentation text is answered with a null BSTR, not with an empty string as textOf
  // would give.
  if (DocString)
    *DocString = DocText ? textOf(DocText) : nullptr;
  if (HelpContext)
    *HelpContext = 0;
  if (HelpFile)
    *HelpFile = nullptr;
  return S_OK;
}

// A function's description with room for its parameters, freed as one.
struct FuncBlock {
  // Must stay the first member: GetFuncDesc hands out its address and ReleaseFuncDesc casts that
  // back to the whole block.
  FUNCDESC Desc;
  ELEMDESC Params[MaxDispatchParams];
};

// Kinds is a set of bits but a description holds one kind, so the first match in this order wins:
// a row marked DISPATCH_METHOD | DISPATCH_PROPERTYGET becomes INVOKE_FUNC. Whatever matches none
// of the tests is taken as a property put.
INVOKEKIND invokeKind(WORD Kinds) {
  if (Kinds & DISPATCH_METHOD)
    return INVOKE_FUNC;
  if (Kinds & DISPATCH_PROPERTYGET)
    return INVOKE_PROPERTYGET;
  if (Kinds & DISPATCH_PROPERTYPUTREF)
    return INVOKE_PROPERTYPUTREF;
  return INVOKE_PROPERTYPUT;
}

class TableTypeInfo final : public Counted<ITypeInfo, IID_ITypeInfo> {
public:
  // Owner, when given, holds what Type lives in (the library and its module)
  // for as long as this lives.
  TableTypeInfo(const TypeDescription &Type, IUnknown *Owner) : Type(Type), Owner(Owner) {
    // Balanced by the Release in the destructor.
    if (Owner)
      Owner->AddRef();
  }

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR **Attr) override {
    if (!Attr)
      return E_INVALIDARG;
    // The braces zero the structure, so fields not set below, such as cVars and cImplTypes, read
    // as none.
    auto *A = new (std::nothrow) TYPEATTR{};
    if (!A)
      return E_OUTOFMEMORY;
    A->guid = *Type.Iid;
    A->memidConstructor = MEMBERID_NIL;
    A->memidDestructor = MEMBERID_NIL;
    A->typekind = TKIND_DISPATCH;
    // Counts rows, not names: a property with one row for get and one for put counts as two
    // functions.
    A->cFuncs = WORD(Type.Count);
    // Three IUnknown methods and four of IDispatch make seven slots, which is 56 bytes with 8-byte
    // pointers. Methods the interface adds itself are not counted.
    A->cbSizeVft = WORD(7 * sizeof(void *)); // IUnknown and IDispatch
    A->cbAlignment = WORD(alignof(void *));
    A->wTypeFlags = TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FDUAL;
    if (Type.Library) {
      A->wMajorVerNum = Type.Library->Major;
      A->wMinorVerNum = Type.Library->Minor;
    }
    *Attr = A;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR *Attr) override { delete Attr; }

  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT Index, FUNCDESC **Desc) override {
    if (!Desc)
      return E_INVALIDARG;
    *Desc = nullptr;
    // Index is the row's position in the table, not its DISPID.
    if (Index >= Type.Count)
      return TYPE_E_ELEMENTNOTFOUND;
    const DispatchMember &M = Type.Members[Index];
    auto *B = new (std::nothrow) FuncBlock{};
    if (!B)
      return E_OUTOFMEMORY;
    FUNCDESC &F = B->Desc;
    F.memid = M.Id;
    F.funckind = FUNC_DISPATCH;
    F.invkind = invokeKind(M.Kinds);
    F.callconv = CC_STDCALL;
    F.cParams = SHORT(M.ParamCount);
    F.lprgelemdescParam = M.ParamCount ? B->Params : nullptr;
    // The second condition keeps the writes inside the block's fixed array. A VT_BYREF | VT_I4
    // parameter gets the flags 1 | 2 = 3, a plain VT_BSTR gets 1.
    for (UINT I = 0; I < M.ParamCount && I < MaxDispatchParams; ++I) {
      B->Params[I].tdesc.vt = M.Params[I];
      B->Params[I].paramdesc.wParamFlags =
          (M.Params[I] & VT_BYREF) ? USHORT(PARAMFLAG_FIN | PARAMFLAG_FOUT) : USHORT(PARAMFLAG_FIN);
    }
    // The result kind belongs to the interface, so each of its functions reports the same one.
    F.elemdescFunc.tdesc.vt = Type.Returns;
    *Desc = &B->Desc;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC *Desc) override {
    // The description is the first member of its block.
    delete reinterpret_cast<FuncBlock *>(Desc);
  }

  // The member's name; its parameters have none.
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID Member, BSTR *Names, UINT MaxNames, UINT *Count) override {
    if (!Names || !Count)
      return E_INVALIDARG;
    *Count = 0;
    const DispatchMember *M = find(Member);
    if (!M)
      return TYPE_E_ELEMENTNOTFOUND;
    // With no room the call still succeeds and leaves Count at 0.
    if (MaxNames > 0) {
      Names[0] = textOf(M->Name);
      *Count = 1;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR *Names, UINT Count, MEMBERID *Ids) override {
    if (!Names || !Ids)
      return E_INVALIDARG;
    // The code below writes Ids[0] without a further check, so an empty request has to leave here.
    if (Count == 0)
      return S_OK;
    HRESULT Result = S_OK;
    Ids[0] = MEMBERID_NIL;
    // The first row whose name matches, ignoring case, decides the identifier. A null first name
    // skips the search and ends as unknown.
    for (size_t I = 0; Names[0] && I < Type.Count; ++I)
      if (strcasecmp(Type.Members[I].Name, Names[0]) == 0) {
        Ids[0] = Type.Members[I].Id;
        break;
      }
    if (Ids[0] == MEMBERID_NIL)
      Result = DISP_E_UNKNOWNNAME;
    // Names after the first stand for parameters, which the table does not name. More than one
    // name therefore gives DISP_E_UNKNOWNNAME, yet Ids[0] stays valid if the member was found.
    for (UINT I = 1; I < Count; ++I) {
      Ids[I] = MEMBERID_NIL;
      Result = DISP_E_UNKNOWNNAME;
    }
    return Result;
  }

  // The instance is the object's IDispatch: the call goes through it.
  HRESULT STDMETHODCALLTYPE Invoke(PVOID Instance, MEMBERID Member, WORD Flags, DISPPARAMS *Params,
                                   VARIANT *Result, EXCEPINFO *Exception, UINT *ArgError) override {
    if (!Instance)
      return E_INVALIDARG;
    // Instance arrives as a void pointer, so the cast can neither check nor adjust it. The caller
    // must pass the IDispatch pointer itself, as a pointer to another interface of the object
    // would call through the wrong method table.
    return static_cast<IDispatch *>(Instance)->Invoke(Member, IID_NULL, 0, Flags, Params, Result, Exception,
                                                      ArgError);
  }

  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID Member, BSTR *Name, BSTR *DocString, DWORD *HelpContext,
                                             BSTR *HelpFile) override {
    const char *Text = nullptr;
    if (Member == MEMBERID_NIL) {
      Text = Type.Name;
    } else if (const DispatchMember *M = find(Member)) {
      Text = M->Name;
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    return answerDocumentation(Text, nullptr, Name, DocString, HelpContext, HelpFile);
  }

  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib **Lib, UINT *Index) override {
    if (!Lib)
      return E_INVALIDARG;
    *Lib = nullptr;
    if (!Type.Library)
      return E_NOTIMPL;
    // Asking the owner gives back the very library this info came from, with a reference for the
    // caller. The early return applies only when no index is wanted.
    if (Owner && SUCCEEDED(Owner->QueryInterface(IID_ITypeLib, reinterpret_cast<void **>(Lib))) && !Index)
      return S_OK;
    if (Index) {
      *Index = 0;
      // The position is found by comparing addresses. That works because an info made by the
      // library refers to the array's own element and not to a copy.
      for (size_t I = 0; I < Type.Library->Count; ++I)
        if (&Type.Library->Types[I] == &Type)
          *Index = UINT(I);
    }
    // Without an owner, a new library is made over the same table. It gets no module to hold, so
    // the table must stay alive by other means.
    return *Lib ? S_OK : createTypeLib(*Type.Library, nullptr, Lib);
  }

  // Nothing of these: no variables, no implemented interfaces to follow, no
  // binding, no entry points, no creation.
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp **Comp) override { return none(Comp); }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC **Desc) override {
    if (Desc)
      *Desc = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // Nothing to free, since GetVarDesc hands out no description.
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC *) override {}
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT, HREFTYPE *) override { return TYPE_E_ELEMENTNOTFOUND; }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT *) override { return TYPE_E_ELEMENTNOTFOUND; }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR *, BSTR *, WORD *) override {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE, ITypeInfo **Info) override { return none(Info); }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID *Address) override { return none(Address); }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *, REFIID, PVOID *Object) override { return none(Object); }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR *Mops) override {
    if (Mops)
      *Mops = nullptr;
    return S_OK;
  }

private:
  // Shared answer of the unsupported methods: it clears the out pointer, if one was given, so that
  // a caller does not use a stale value.
  template <typename T> static HRESULT none(T **Out) {
    if (Out)
      *Out = nullptr;
    return E_NOTIMPL;
  }
  // Rows may share an identifier, as a property's get and put can, and then the first is returned.
  // Its callers here read only the name. Null means no such member.
  const DispatchMember *find(MEMBERID Member) const {
    for (size_t I = 0; I < Type.Count; ++I)
      if (Type.Members[I].Id == Member)
        return &Type.Members[I];
    return nullptr;
  }

  ~TableTypeInfo() override {
    if (Owner)
      Owner->Release();
  }

  // Kept as a reference for lifetime and identity: GetContainingTypeLib compares its address with
  // the library's elements.
  const TypeDescription &Type;
  IUnknown *Owner;
};

HRESULT makeTypeInfo(const TypeDescription &Type, IUnknown *Owner, ITypeInfo **Info) {
  if (!Info)
    return E_POINTER;
  *Info = new (std::nothrow) TableTypeInfo(Type, Owner);
  return *Info ? S_OK : E_OUTOFMEMORY;
}

class TableTypeLib final : public Counted<ITypeLib, IID_ITypeLib> {
public:
  // Takes over the caller's load of Module without adding one of its own, and the destructor gives
  // it back.
  TableTypeLib(const TypeLibraryDescription &Library, HMODULE Module) : Library(Library), Module(Module) {}

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return UINT(Library.Count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT Index, ITypeInfo **Info) override {
    if (!Info)
      return E_INVALIDARG;
    *Info = nullptr;
    if (Index >= Library.Count)
      return TYPE_E_ELEMENTNOTFOUND;
    // Passing this as owner adds a reference to the library, so the info stays usable after the
    // caller releases the library. Each call makes a new object, even for the same index.
    return makeTypeInfo(Library.Types[Index], this, Info);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT Index, TYPEKIND *Kind) override {
    if (!Kind)
      return E_INVALIDARG;
    if (Index >= Library.Count)
      return TYPE_E_ELEMENTNOTFOUND;
    *Kind = TKIND_DISPATCH;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID Guid, ITypeInfo **Info) override {
    if (!Info)
      return E_INVALIDARG;
    *Info = nullptr;
    for (size_t I = 0; I < Library.Count; ++I)
      if (*Library.Types[I].Iid == Guid)
        return makeTypeInfo(Library.Types[I], this, Info);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR **Attr) override {
    if (!Attr)
      return E_INVALIDARG;
    auto *A = new (std::nothrow) TLIBATTR{};
    if (!A)
      return E_OUTOFMEMORY;
    A->guid = *Library.Libid;
    A->syskind = SYS_WIN32;
    A->wMajorVerNum = Library.Major;
    A->wMinorVerNum = Library.Minor;
    *Attr = A;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR *Attr) override { delete Attr; }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp **Comp) override {
    if (Comp)
      *Comp = nullptr;
    return E_NOTIMPL;
  }
  // Index -1 is the library itself.
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT Index, BSTR *Name, BSTR *DocString, DWORD *HelpContext,
                                             BSTR *HelpFile) override {
    // The sign is tested before the cast, because -1 turned into size_t would be a huge number and
    // be refused as out of range.
    if (Index < -1 || (Index >= 0 && size_t(Index) >= Library.Count))
      return TYPE_E_ELEMENTNOTFOUND;
    return answerDocumentation(Index < 0 ? Library.Name : Library.Types[Index].Name,
                               Index < 0 ? Library.Name : nullptr, Name, DocString, HelpContext, HelpFile);
  }
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR Name, ULONG, BOOL *Found) override {
    if (!Name || !Found)
      return E_INVALIDARG;
    *Found = FALSE;
    // Both type names and member names count. The loops stop at the first match because their
    // conditions test *Found.
    for (size_t I = 0; I < Library.Count && !*Found; ++I) {
      const TypeDescription &T = Library.Types[I];
      *Found = strcasecmp(T.Name, Name) == 0;
      for (size_t J = 0; J < T.Count && !*Found; ++J)
        *Found = strcasecmp(T.Members[J].Name, Name) == 0;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR Name, ULONG, ITypeInfo **Infos, MEMBERID *Ids, USHORT *Found) override {
    if (!Name || !Infos || !Ids || !Found)
      return E_INVALIDARG;
    // Found works both ways: on entry it holds how many entries the arrays can take, on return how
    // many were filled.
    const USHORT Room = *Found;
    USHORT Given = 0;
    for (size_t I = 0; I < Library.Count && Given < Room; ++I) {
      const TypeDescription &T = Library.Types[I];
      // Each type gives at most one entry, for its first matching row. With room for 2 and three
      // types that have an "Add", the first two are returned.
      for (size_t J = 0; J < T.Count; ++J) {
        if (strcasecmp(T.Members[J].Name, Name) != 0)
          continue;
        // A failed creation moves on to the next type without using up the slot, so the filled
        // entries stay contiguous.
        if (FAILED(makeTypeInfo(T, this, &Infos[Given])))
          break;
        Ids[Given++] = T.Members[J].Id;
        break;
      }
    }
    *Found = Given;
    return S_OK;
  }

protected:
  ~TableTypeLib() override {
    // The table may live in this module, so nothing may read Library after this. Infos made here
    // hold a reference to the library, so none of them is left by now.
    if (Module)
      FreeLibrary(Module);
  }

private:
  const TypeLibraryDescription &Library;
  HMODULE Module;
};

} // namespace

HRESULT createTypeInfo(const TypeDescription &Type, ITypeInfo **Info) { return makeTypeInfo(Type, nullptr, Info); }

// Module passes to the new library only on success. On failure the caller still owns it and must
// free it.
HRESULT createTypeLib(const TypeLibraryDescription &Library, HMODULE Module, ITypeLib **Lib) {
  if (!Lib)
    return E_POINTER;
  *Lib = new (std::nothrow) TableTypeLib(Library, Module);
  return *Lib ? S_OK : E_OUTOFMEMORY;
}

} // namespace tavisk::com

using namespace tavisk::com;

extern "C" {

HRESULT LoadTypeLib(LPCOLESTR File, ITypeLib **Lib) {
  if (!Lib)
    return E_POINTER;
  *Lib = nullptr;
  if (!File || !*File)
    return E_INVALIDARG;
  HMODULE Module = LoadLibrary(File);
  if (!Module)
    return TYPE_E_CANTLOADLIBRARY;
  // The module is recognised as carrying a library by this export. The cast must agree with the
  // function type declared in the header, as nothing checks it at run time.
  auto Describe = reinterpret_cast<TaviskTypeLibraryFunction>(
      reinterpret_cast<void *>(GetProcAddress(Module, "TaviskTypeLibrary")));
  // The description belongs to the module, so the module must stay loaded while it is used.
  // Without the export, or with a null answer, the load is undone.
  const TypeLibraryDescription *Library = Describe ? Describe() : nullptr;
  if (!Library) {
    FreeLibrary(Module);
    return TYPE_E_CANTLOADLIBRARY;
  }
  // From here the library owns the load, and its last release frees the module. Only a failed
  // creation leaves that to this function.
  const HRESULT Result = createTypeLib(*Library, Module, Lib);
  if (FAILED(Result))
    FreeLibrary(Module);
  return Result;
}

HRESULT LoadRegTypeLib(REFGUID Libid, WORD Major, WORD Minor, LCID, ITypeLib **Lib) {
  if (!Lib)
    return E_POINTER;
  *Lib = nullptr;
  // The longest text is "ffff.ffff", 9 characters and the terminator, so 16 is enough. The parts
  // are hexadecimal: version 1.10 is looked up as "1.a".
  char Version[16];
  std::snprintf(Version, sizeof Version, "%x.%x", unsigned(Major), unsigned(Minor));
  // Only this exact version is looked up, with no search for a newer one. The locale argument is
  // ignored and the key's locale part is fixed at 0.
  const std::string Key = "TypeLib\\" + guidText(Libid) + "\\" + Version + "\\0\\win32";
  const std::optional<std::string> Path = readClassesRootString(Key.c_str(), nullptr);
  // A key without a path counts as not registered. If a path is found but its module cannot be
  // loaded, the error is LoadTypeLib's instead.
  if (!Path || Path->empty())
    return TYPE_E_LIBNOTREGISTERED;
  return LoadTypeLib(Path->c_str(), Lib);
}

} // extern "C"
