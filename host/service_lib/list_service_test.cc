/*
 * Checks the lists and name/value records that the host's ListService.svr creates, working through
 * their interfaces. Small probe objects serve as list items: the id tells which object a lookup
 * returned, and a process-wide count of destructions shows when the list lets one go. The fixture
 * creates a fresh service and list for each test, so indexes start at zero, while the count runs
 * on and is compared with a value read earlier. One test has eight threads work on a single list
 * to exercise its locking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/testing/host_services.h"
#include "ktrx/host/list_service.h"

namespace ktrx {
namespace {

// A list item that counts its own destruction.
struct IProbe : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{FBAAE7AF-0E16-4A21-AAAA-5092F544BED2}");
  virtual int32_t Id() = 0;

 protected:
  // Protected and not virtual, so a probe cannot be deleted through this interface from outside;
  // its life ends with its last reference.
  ~IProbe() = default;
};

// Atomic because the shared-list test frees probes from several threads at once.
std::atomic<int> g_probes_freed{0};

class TProbe : public Implements<ComObject, IProbe> {
 public:
  explicit TProbe(int32_t id) : id_(id) {}
  ~TProbe() override { ++g_probes_freed; }
  int32_t Id() override { return id_; }

 private:
  int32_t id_;
};

// The returned pointer is the only reference, so in a call such as Add("a", Probe(1).get()) the
// probe outlives the statement only if the list took a reference of its own.
ComPtr<IProbe> Probe(int32_t id) { return MakeComAs<IProbe, TProbe>(id); }

// Answers -1 for an object that is no IProbe; no probe in these tests has that id.
int32_t IdOf(const ComPtr<IInterface>& p) {
  ComPtr<IProbe> probe = p.As<IProbe>();
  return probe ? probe->Id() : -1;
}

class ListServiceTest : public ::testing::Test {
 protected:
  // Declared before list_, whose initializer calls it: members are initialized in declaration
  // order.
  ComPtr<IListService> svc_ = testing::CreateHostService<IListService>("ListService.svr");
  ComPtr<IKeyedInterfaceList> list_ = svc_->NewInterfaceList(kListKindKeyed);
};

TEST_F(ListServiceTest, OnlyTheKeyedKindExists) {
  ASSERT_TRUE(list_);
  EXPECT_FALSE(svc_->NewInterfaceList(1));
  EXPECT_FALSE(svc_->NewNamedValues(0));
  EXPECT_TRUE(svc_->NewNamedValues(kListKindKeyed));
}

TEST_F(ListServiceTest, KeysCompareWithoutCaseAndTheFirstMatchWins) {
  EXPECT_EQ(list_->Add("nsrsbh_A", Probe(1).get()), 0);
  EXPECT_EQ(list_->Add("NSRSBH_B", Probe(2).get()), 1);
  EXPECT_EQ(list_->Add("Nsrsbh_a", Probe(3).get()), 2);
  // Entries 0 and 2 have the same key apart from case, so the answer must be id 1 and not id 3.
  EXPECT_EQ(IdOf(list_->GetByKey("NSRSBH_A")), 1);
  EXPECT_EQ(list_->IndexOfKey("nsrsbh_b"), 1);
  EXPECT_EQ(list_->IndexOfKey("nsrsbh_c"), -1);
  EXPECT_FALSE(list_->GetByKey("nsrsbh_c"));
  EXPECT_EQ(list_->KeyAt(2), "Nsrsbh_a");

  // SetByKey replaces the first entry's item and keeps its key; an absent key is added.
  list_->SetByKey("NSRSBH_a", Probe(4).get());
  EXPECT_EQ(list_->Count(), 3);
  EXPECT_EQ(IdOf(list_->Get(0)), 4);
  EXPECT_EQ(list_->KeyAt(0), "nsrsbh_A");
  EXPECT_EQ(IdOf(list_->Get(2)), 3);
  list_->SetByKey("new", Probe(5).get());
  EXPECT_EQ(list_->Count(), 4);
  EXPECT_EQ(list_->IndexOfKey("NEW"), 3);
}

TEST_F(ListServiceTest, IndexEdgesChangeNothingAndInsertNeverLosesAnItem) {
  list_->Add("a", Probe(1).get());
  list_->Add("b", Probe(2).get());
  for (int32_t bad : {-1, 2, 100}) {
    EXPECT_FALSE(list_->Get(bad)) << bad;
    EXPECT_EQ(list_->KeyAt(bad), "") << bad;
    list_->Set(bad, Probe(9).get());
    list_->Delete(bad);
    EXPECT_EQ(list_->Count(), 2) << bad;
  }
  // From a, b the steps give first, a, b; then end at 3; then far, clamped from 99 to 4; then neg,
  // clamped from -5 to 0.
  list_->Insert(0, "first", Probe(10).get());
  list_->Insert(3, "end", Probe(11).get());   // == Count: appends
  list_->Insert(99, "far", Probe(12).get());  // past the end: appends
  list_->Insert(-5, "neg", Probe(13).get());  // before the start: goes first
  std::vector<std::string> keys;
  for (int32_t i = 0; i < list_->Count(); ++i) keys.push_back(list_->KeyAt(i));
  EXPECT_EQ(keys, (std::vector<std::string>{"neg", "first", "a", "b", "end", "far"}));
  list_->Set(2, Probe(20).get());
  EXPECT_EQ(IdOf(list_->Get(2)), 20);
  EXPECT_EQ(list_->KeyAt(2), "a");
  list_->Delete(0);
  EXPECT_EQ(list_->KeyAt(0), "first");
  EXPECT_EQ(list_->Count(), 5);
}

TEST_F(ListServiceTest, IndexOfAndRemoveCompareObjectIdentity) {
  ComPtr<IProbe> p = Probe(1);
  ComPtr<IProbe> twin = Probe(1);  // equal id, another object
  list_->Add("x", twin.get());
  list_->Add("y", p.get());
  list_->Add("z", p.get());
  // Asking through the unknown interface finds the same object.
  EXPECT_EQ(list_->IndexOf(p.As<IInterface>().get()), 1);
  EXPECT_EQ(list_->IndexOf(Probe(1).get()), -1);
  // p sits at 1 and 2; only entry 1 goes, and z moves down from 2 to 1.
  EXPECT_EQ(list_->Remove(p.get()), 1);  // the first entry holding it
  EXPECT_EQ(list_->IndexOf(p.get()), 1);
  EXPECT_EQ(list_->KeyAt(1), "z");
  EXPECT_EQ(list_->Remove(Probe(7).get()), -1);
  EXPECT_EQ(list_->Count(), 2);
  // A nil item can be kept and found.
  list_->Add("nil", nullptr);
  EXPECT_EQ(list_->IndexOf(nullptr), 2);
  EXPECT_EQ(list_->Remove(nullptr), 2);
}

TEST_F(ListServiceTest, TheListHoldsOneReferenceAndReleasesIt) {
  int before = g_probes_freed;
  list_->Add("a", Probe(1).get());
  list_->Add("b", Probe(2).get());
  list_->Add("c", Probe(3).get());
  EXPECT_EQ(g_probes_freed, before);
  list_->Delete(0);
  EXPECT_EQ(g_probes_freed, before + 1);
  list_->Set(0, Probe(4).get());  // the replaced item goes
  EXPECT_EQ(g_probes_freed, before + 2);
  list_->Clear();
  // Clear frees the two items left, probe 4 and probe 3, on top of the two freed before.
  EXPECT_EQ(g_probes_freed, before + 4);
  EXPECT_EQ(list_->Count(), 0);
  list_->Add("d", Probe(5).get());
  list_ = nullptr;  // the last reference to the list frees its items
  EXPECT_EQ(g_probes_freed, before + 5);
}

TEST_F(ListServiceTest, SeveralThreadsShareOneList) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kPerThread; ++i) {
        std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
        ComPtr<IProbe> p = Probe(t * kPerThread + i);
        list_->Add(key, p.get());
        // Keys carry the thread number, so no other thread adds or removes this one between the
        // two calls.
        EXPECT_EQ(IdOf(list_->GetByKey(key)), t * kPerThread + i);
        // Remove by identity is one step; an index read first could be stale.
        if (i % 2) {
          EXPECT_GE(list_->Remove(p.get()), 0);
        }
        list_->Get(list_->Count() - 1);  // may race with other threads' deletes
      }
    });
  }
  for (auto& th : threads) th.join();
  // Each odd i was removed again: 8 * 500 / 2 = 2000 entries stay.
  EXPECT_EQ(list_->Count(), kThreads * kPerThread / 2);
  // i = 0 is even, so the first key of each thread is still there; the capital K also checks that
  // case is ignored.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(IdOf(list_->GetByKey("K" + std::to_string(t) + "_0")), t * kPerThread);
}

TEST(NamedValues, NamesCompareWithoutCaseAndKeepTheirFirstOrder) {
  auto rec = testing::CreateHostService<IListService>("ListService.svr")->NewNamedValues(kListKindKeyed);
  rec->SetValue("QYMC", "某某公司");
  rec->SetValue("nsrsbh", "91110000000000000X");
  rec->SetValue("qymc", "新名称");
  EXPECT_EQ(rec->Count(), 2);
  EXPECT_EQ(rec->NameAt(0), "QYMC");
  EXPECT_EQ(rec->ValueAt(0), "新名称");
  EXPECT_EQ(rec->GetValue("NSRSBH"), "91110000000000000X");
  EXPECT_TRUE(rec->Has("Nsrsbh"));
  EXPECT_EQ(rec->GetValue("absent"), "");
  EXPECT_EQ(rec->GetValueDef("absent", "def"), "def");
  EXPECT_EQ(rec->GetValueDef("qymc", "def"), "新名称");
  EXPECT_EQ(rec->NameAt(5), "");
  EXPECT_EQ(rec->ValueAt(-1), "");
  rec->Delete("qyMC");
  rec->Delete("absent");
  EXPECT_EQ(rec->Count(), 1);
  EXPECT_EQ(rec->NameAt(0), "nsrsbh");

  ComPtr<INamedValues> child = rec->GetChild("QYGSXX");
  child->SetValue("SWJGDM", "11101");
  EXPECT_EQ(rec->GetChild("qygsxx")->GetValue("swjgdm"), "11101");
  EXPECT_EQ(rec->Count(), 1);  // sub-records are not values
  rec->Clear();
  EXPECT_EQ(rec->Count(), 0);
  // Clear dropped the sub-record, so this call makes a new empty one, although child still holds
  // the old.
  EXPECT_EQ(rec->GetChild("QYGSXX")->Count(), 0);
}

}  // namespace
}  // namespace ktrx
