// The control group's CPU quota: read from a fake tree of /proc/self and
// cgroup files (v2 cpu.max, v1 cfs quota and period, nested groups,
// containers whose mount shows a group as its root, files missing,
// unreadable or malformed), and its place among the thread settings.
#include <gtest/gtest.h>

#include <omp.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "serv/threads_internal.h"
#include "zarn_serv.h"

namespace {

// In a mountinfo line the fourth field is the folder of the hierarchy that is mounted and the
// fifth is where it appears. With "/" mounted at /sys/fs/cgroup, group /app has its files in
// /sys/fs/cgroup/app.
const char kV2Mount[] = "30 22 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// The cpu controller is named among the options at the end of the line. The ext4 line must be
// passed over, and "cpuset" must not be taken for "cpu" although it begins with the same letters.
// No cgroup2 line is present, which the "no hierarchy mounted" case depends on.
const char kV1Mount[] = "22 1 8:1 / / rw,relatime - ext4 /dev/vda1 rw\n"
                        "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
                        "33 31 0:30 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n";
// Both versions mounted at once, the v1 folder lying inside the v2 mount point, so that the two
// quotas can be compared in one case.
const char kBothMounts[] = "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
                           "41 31 0:38 / /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n";

// A fake root: files are written below it, folders made as needed.
class FakeRoot {
  public:
    // mkdtemp writes the unique name over the X's, so the template has to be a writable array and
    // not a pointer to a literal.
    FakeRoot() {
        char tmpl[] = "/tmp/zarn_cgroup_XXXXXX";
        root_ = mkdtemp(tmpl);
    }
    ~FakeRoot() { std::system(("rm -rf '" + root_ + "'").c_str()); }
    // Paths are absolute within the tree and start with a slash. Mode "w" truncates, so writing
    // the same path again replaces the text, as NoQuotaInTheTree needs. A failed ASSERT_NE leaves
    // only this method, not the calling test.
    void file(const std::string &path, const std::string &text) {
        mkdirs(path.substr(0, path.rfind('/')));
        FILE *f = std::fopen((root_ + path).c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    void folder(const std::string &path) { mkdirs(path); }
    const char *root() const { return root_.c_str(); }

  private:
    // Makes every folder from the top down: "/a/b" gives root_ + "/a" at i = 2 and root_ + "/a/b"
    // at i = 4. Starting at 1 skips the leading slash, and an empty path makes nothing. The result
    // of mkdir is ignored because folders shared by several files already exist on later calls.
    void mkdirs(const std::string &path) {
        for (size_t i = 1; i <= path.size(); ++i)
            if (i == path.size() || path[i] == '/') mkdir((root_ + path.substr(0, i)).c_str(), 0700);
    }
    std::string root_;
};

struct File {
    const char *path, *text;
};
// One tree and the answer expected from it. A cpus of 0 stands for no limit found, whatever the
// cause: no quota, no mount or a malformed file.
struct Case {
    const char *name;
    const char *cgroup, *mountinfo;
    std::vector<File> files;
    int cpus;
    const char *where; // a piece of the text naming the source, when cpus > 0
};

// Quota divided by period is rounded up to whole CPUs: 150000/100000 = 1.5 gives 2, and
// 5000/100000 = 0.05 gives 1, so a quota never rounds down to 0, the value for no limit. Parent
// groups count too, and the smallest answer wins: 300000/100000 = 3 in /a holds when /a/b says
// "max", but 100000/50000 = 2 in /a/b beats it.
TEST(CgroupQuota, FakeTrees) {
    // A mount whose root is /docker/abc already shows that group, so the prefix is dropped and the
    // files are looked up directly in the mount point. In v1, -1 means no quota, and a quota
    // counts only with a readable period beside it. The malformed cases include a zero period,
    // which cannot be a divisor, and a number too large for 64 bits; they must yield 0, not a
    // guess.
    const Case cases[] = {
        {"v2 quota",
         "0::/app\n",
         kV2Mount,
         {{"/sys/fs/cgroup/app/cpu.max", "200000 100000\n"}},
         2,
         "/sys/fs/cgroup/app/cpu.max: 200000 100000"},
        {"v2 no quota", "0::/app\n", kV2Mount, {{"/sys/fs/cgroup/app/cpu.max", "max 100000\n"}}, 0, ""},
        {"v2 rounded up", "0::/app\n", kV2Mount, {{"/sys/fs/cgroup/app/cpu.max", "150000 100000\n"}}, 2, ""},
        {"v2 below one CPU", "0::/app\n", kV2Mount, {{"/sys/fs/cgroup/app/cpu.max", "5000 100000\n"}}, 1, ""},
        {"v2 parent smaller",
         "0::/a/b\n",
         kV2Mount,
         {{"/sys/fs/cgroup/a/cpu.max", "300000 100000\n"}, {"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}},
         3,
         "/sys/fs/cgroup/a/cpu.max"},
        {"v2 child smaller",
         "0::/a/b/\n",
         kV2Mount,
         {{"/sys/fs/cgroup/a/cpu.max", "300000 100000\n"}, {"/sys/fs/cgroup/a/b/cpu.max", "100000 50000\n"}},
         2,
         "/sys/fs/cgroup/a/b/cpu.max"},
        {"v2 container root",
         "0::/\n",
         kV2Mount,
         {{"/sys/fs/cgroup/cpu.max", "400000 100000"}},
         4,
         "/sys/fs/cgroup/cpu.max"},
        {"v1 quota",
         "4:cpu,cpuacct:/svc\n3:cpuset:/\n0::/\n",
         kV1Mount,
         {{"/sys/fs/cgroup/cpu,cpuacct/svc/cpu.cfs_quota_us", "300000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/svc/cpu.cfs_period_us", "100000\n"}},
         3,
         "cpu,cpuacct/svc/cpu.cfs_quota_us: 300000, cpu.cfs_period_us: 100000"},
        {"v1 no quota",
         "4:cpu,cpuacct:/svc\n",
         kV1Mount,
         {{"/sys/fs/cgroup/cpu,cpuacct/svc/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/svc/cpu.cfs_period_us", "100000\n"}},
         0,
         ""},
        {"v1 mount shows the group",
         "4:cpu,cpuacct:/docker/abc\n",
         "40 31 0:29 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpuacct,cpu\n",
         {{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "250000\n"}, {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         3,
         "/sys/fs/cgroup/cpu/cpu.cfs_quota_us"},
        {"v1 and v2: the smaller",
         "4:cpu,cpuacct:/svc\n0::/app\n",
         kBothMounts,
         {{"/sys/fs/cgroup/cpu,cpuacct/svc/cpu.cfs_quota_us", "600000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/svc/cpu.cfs_period_us", "100000\n"},
          {"/sys/fs/cgroup/app/cpu.max", "200000 100000\n"}},
         2,
         "cpu.max"},
        {"cpuacct alone is not cpu",
         "4:cpuacct:/svc\n",
         "32 31 0:29 / /sys/fs/cgroup/cpuacct rw - cgroup cgroup rw,cpuacct\n",
         {{"/sys/fs/cgroup/cpuacct/svc/cpu.cfs_quota_us", "100000\n"},
          {"/sys/fs/cgroup/cpuacct/svc/cpu.cfs_period_us", "100000\n"}},
         0,
         ""},
        // Malformed or unreadable files are ignored.
        {"v2 words", "0::/app\n", kV2Mount, {{"/sys/fs/cgroup/app/cpu.max", "lots 100000\n"}}, 0, ""},
        {"v2 one number", "0::/app\n", kV2Mount, {{"/sys/fs/cgroup/app/cpu.max", "200000\n"}}, 0, ""},
        {"v2 zero period", "0::/app\n", kV2Mount, {{"/sys/fs/cgroup/app/cpu.max", "200000 0\n"}}, 0, ""},
        {"v2 trailing junk", "0::/app\n", kV2Mount, {{"/sys/fs/cgroup/app/cpu.max", "200000 100000 7\n"}}, 0, ""},
        {"v2 negative", "0::/app\n", kV2Mount, {{"/sys/fs/cgroup/app/cpu.max", "-200000 100000\n"}}, 0, ""},
        {"v2 huge", "0::/app\n", kV2Mount, {{"/sys/fs/cgroup/app/cpu.max", "99999999999999999999 1\n"}}, 0, ""},
        {"v2 empty", "0::/app\n", kV2Mount, {{"/sys/fs/cgroup/app/cpu.max", ""}}, 0, ""},
        {"v2 no file", "0::/app\n", kV2Mount, {{"/sys/fs/cgroup/app/other", "1\n"}}, 0, ""},
        {"v1 period missing",
         "4:cpu:/svc\n",
         "32 31 0:29 / /c rw - cgroup cgroup rw,cpu\n",
         {{"/c/svc/cpu.cfs_quota_us", "100000\n"}},
         0,
         ""},
        {"v1 period junk",
         "4:cpu:/svc\n",
         "32 31 0:29 / /c rw - cgroup cgroup rw,cpu\n",
         {{"/c/svc/cpu.cfs_quota_us", "100000\n"}, {"/c/svc/cpu.cfs_period_us", "1e5\n"}},
         0,
         ""},
        {"no hierarchy mounted", "0::/app\n", kV1Mount, {{"/sys/fs/cgroup/app/cpu.max", "200000 100000\n"}}, 0, ""},
        {"malformed cgroup file",
         "garbage without colons\n::\n0:/app\n",
         kV2Mount,
         {{"/sys/fs/cgroup/app/cpu.max", "200000 100000\n"}},
         0,
         ""},
        {"malformed mountinfo",
         "0::/app\n",
         "30 22 0:26 / /sys/fs/cgroup\n- cgroup2\n\n",
         {{"/sys/fs/cgroup/app/cpu.max", "200000 100000\n"}},
         0,
         ""},
        {"empty files", "", "", {}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A tree for each case, removed at the end of the pass, so files of one case cannot
        // satisfy the next.
        FakeRoot t;
        t.file("/proc/self/cgroup", c.cgroup);
        t.file("/proc/self/mountinfo", c.mountinfo);
        for (const File &f : c.files) t.file(f.path, f.text);
        // Filled beforehand so that the check for an empty string proves the call cleared the
        // buffer when it found no limit.
        char where[512] = "stale";
        EXPECT_EQ(zarn_thr_cgroup_cpu_limit(t.root(), where, sizeof where), c.cpus);
        // Cases with a limit but an empty c.where check only the number, since an empty string is
        // found in any text.
        if (c.cpus > 0)
            EXPECT_NE(std::string(where).find(c.where), std::string::npos) << where;
        else
            EXPECT_STREQ(where, "");
    }
}

TEST(CgroupQuota, UnreadableFiles) {
    // A folder where a file should be cannot be read; nor can a missing root.
    FakeRoot t;
    t.file("/proc/self/cgroup", "0::/app\n");
    t.file("/proc/self/mountinfo", kV2Mount);
    // On Linux a folder can be opened for reading and fails only at the read itself, a different
    // path from that of a missing file.
    t.folder("/sys/fs/cgroup/app/cpu.max");
    EXPECT_EQ(zarn_thr_cgroup_cpu_limit(t.root(), nullptr, 0), 0);
    FakeRoot u;
    // Here the process's own group is unknown. The root group offers a valid quota of 1 CPU, and
    // the expected 0 shows that it is not used as a fallback.
    u.folder("/proc/self/cgroup");
    u.file("/proc/self/mountinfo", kV2Mount);
    u.file("/sys/fs/cgroup/cpu.max", "100000 100000\n");
    EXPECT_EQ(zarn_thr_cgroup_cpu_limit(u.root(), nullptr, 0), 0);
    EXPECT_EQ(zarn_thr_cgroup_cpu_limit("/nonexistent/zarn", nullptr, 0), 0);
    EXPECT_EQ(zarn_thr_cgroup_cpu_limit(nullptr, nullptr, 0), 0);
    // Without a folder for the answer's source.
    t.file("/sys/fs/cgroup/cpu.max", "100000 100000\n");
    // The folder at app/cpu.max is still there, so the 1 comes from the parent: an unreadable
    // level is skipped without giving up the levels above it. A null buffer of size 0 is accepted
    // even when there is a source to report.
    EXPECT_EQ(zarn_thr_cgroup_cpu_limit(t.root(), nullptr, 0), 1);
}

// The quota among the thread settings: a machine of 8 cores, 16 logical
// processors (the OpenMP default), in a group allowed 2 CPUs.
class CgroupThreads : public ::testing::Test {
  protected:
    // The environment, the tree and the topology are put in place before the first query that
    // follows the reset, since the tests count on that query to read them. The quota of
    // 150000/100000 becomes 2 CPUs, well below the 8 cores, so the two limits can be told apart.
    void SetUp() override {
        saved_omp_ = omp_get_max_threads();
        for (const char *v : {"ZARN_NUM_THREADS", "ZARN_DOMAIN_NUM_THREADS", "ZARN_DYNAMIC", "OMP_NUM_THREADS"})
            unsetenv(v);
        tree_.file("/proc/self/cgroup", "0::/job\n");
        tree_.file("/proc/self/mountinfo", kV2Mount);
        tree_.file("/sys/fs/cgroup/job/cpu.max", "150000 100000\n");
        zarn_serv_threads_set_cgroup_root_for_tests(tree_.root());
        zarn_serv_threads_set_topology_for_tests(1, 8, 16);
        zarn_serv_threads_reset_for_tests();
        // A team size equal to the 16 logical processors is reported as the OpenMP default, while
        // ExplicitCountsOverride uses 12 to look like a choice of the program.
        omp_set_num_threads(16);
    }
    // Clears the variables again because a test may leave one set, as the one with ZARN_DYNAMIC
    // does. It runs before tree_ is destroyed, so the root is set back while the folder still
    // exists.
    void TearDown() override {
        for (const char *v : {"ZARN_NUM_THREADS", "ZARN_DOMAIN_NUM_THREADS", "ZARN_DYNAMIC", "OMP_NUM_THREADS"})
            unsetenv(v);
        zarn_serv_threads_set_cgroup_root_for_tests(nullptr);
        zarn_serv_threads_set_topology_for_tests(0, 0, 0);
        zarn_serv_threads_reset_for_tests();
        omp_set_num_threads(saved_omp_);
    }
    static std::string origin(int domain) {
        char text[768];
        zarn_serv_domain_get_max_threads_origin(domain, text, (int)sizeof text);
        return text;
    }
    FakeRoot tree_;
    int saved_omp_ = 1;
};

// The limit reaches the global count and the domains alike, as no domain has a count of its own
// here.
TEST_F(CgroupThreads, QuotaLimitsTheDefault) {
    EXPECT_EQ(zarn_serv_get_max_threads(), 2);
    EXPECT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS), 2);
    EXPECT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_VOR), 2);
    char where[512];
    EXPECT_EQ(zarn_serv_get_cpu_quota(where, (int)sizeof where), 2);
    EXPECT_NE(std::string(where).find("/sys/fs/cgroup/job/cpu.max: 150000 100000"), std::string::npos) << where;
    EXPECT_NE(origin(ZARN_DOMAIN_ALL).find("cgroup CPU quota"), std::string::npos) << origin(ZARN_DOMAIN_ALL);
}

TEST_F(CgroupThreads, QuotaLimitsTheDefaultWithoutDynamicAdjustment) {
    setenv("ZARN_DYNAMIC", "FALSE", 1);
    EXPECT_EQ(zarn_serv_get_max_threads(), 2);
}

// The counts 5, 6 and 3 all exceed the quota of 2, so getting them back unchanged shows that an
// explicit setting is not cut down to the quota.
TEST_F(CgroupThreads, ExplicitCountsOverride) {
    struct {
        const char *var, *value;
        int domain, want;
        const char *origin;
    } cases[] = {
        {"ZARN_NUM_THREADS", "5", ZARN_DOMAIN_ALL, 5, "ZARN_NUM_THREADS"},
        {"OMP_NUM_THREADS", "6", ZARN_DOMAIN_ALL, 6, "OMP_NUM_THREADS"},
        {"ZARN_DOMAIN_NUM_THREADS", "ZARN_DOMAIN_BLAS=3", ZARN_DOMAIN_BLAS, 3, "ZARN_DOMAIN_NUM_THREADS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.var);
        // Drops what the previous case left behind, so that the variable set next is seen by the
        // query.
        zarn_serv_threads_reset_for_tests();
        setenv(c.var, c.value, 1);
        if (std::string(c.var) == "OMP_NUM_THREADS") omp_set_num_threads(6); // as the runtime read it
        EXPECT_EQ(zarn_serv_domain_get_max_threads(c.domain), c.want);
        EXPECT_NE(origin(c.domain).find(c.origin), std::string::npos) << origin(c.domain);
        unsetenv(c.var);
        // Back to the default team size, or the 6 of the OpenMP case would pass for a program's
        // choice in the case after it.
        omp_set_num_threads(16);
    }
    zarn_serv_threads_reset_for_tests();
    zarn_serv_set_num_threads(4);
    EXPECT_EQ(zarn_serv_get_max_threads(), 4);
    EXPECT_NE(origin(ZARN_DOMAIN_ALL).find("API"), std::string::npos);
    zarn_serv_threads_reset_for_tests();
    omp_set_num_threads(12); // a team size the program chose stands (up to the cores)
    EXPECT_EQ(zarn_serv_get_max_threads(), 8);
    EXPECT_NE(origin(ZARN_DOMAIN_ALL).find("omp_set_num_threads, limited to the 8 physical cores"), std::string::npos)
        << origin(ZARN_DOMAIN_ALL);
    // The setting of the calling thread comes before the team size of 12 set above, and its origin
    // is compared whole. The old value is put back at the end because the setting would otherwise
    // outlast this test.
    const int old = zarn_serv_set_num_threads_local(7);
    EXPECT_EQ(zarn_serv_get_max_threads(), 7);
    EXPECT_EQ(origin(ZARN_DOMAIN_ALL), "per-thread setting");
    zarn_serv_set_num_threads_local(old);
}

TEST_F(CgroupThreads, NoQuotaInTheTree) {
    // With "max" there is no quota, so the default of 16 is limited only by the 8 physical cores.
    tree_.file("/sys/fs/cgroup/job/cpu.max", "max 100000\n");
    zarn_serv_threads_reset_for_tests();
    EXPECT_EQ(zarn_serv_get_max_threads(), 8);
    EXPECT_EQ(zarn_serv_get_cpu_quota(nullptr, 0), 0);
    EXPECT_NE(origin(ZARN_DOMAIN_ALL).find("OpenMP default"), std::string::npos) << origin(ZARN_DOMAIN_ALL);
}

} // namespace
