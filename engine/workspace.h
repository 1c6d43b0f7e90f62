#pragma once
// The document: every value the program works on, in one place. Exactly one instance lives for
// the whole run of the program (tests make a fresh one each). Windows, readers and the engine
// read and write its members by name.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/incidence.h"

namespace lamivex {

using Integer = std::int64_t;

// Why a measurement's values were taken as fractions or percent: a value too large for a fraction,
// nearness to the design's spectrum, no design to compare with (fractions), or the user's word.
enum class MeasuredUnitBasis { LargeValues, NearerDesign, NoDesign, Given };

// Whole pages straight from the system: they come zeroed and take memory only where first touched.
void* MapFreshPages(std::size_t bytes);
void UnmapPages(void* pages, std::size_t bytes);

// Where the tables keep their cells. A document's tables are large and mostly never filled: a batch
// run fills a few thousand of their hundred thousand cells, and zeroing them all would cost it more
// than reading its files. A cell made without a value keeps the zero of its fresh page, or is its
// type's default.
template <typename T>
struct FreshPagesAllocator {
    using value_type = T;

    FreshPagesAllocator() = default;
    template <typename U>
    FreshPagesAllocator(const FreshPagesAllocator<U>&)
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(MapFreshPages(n * sizeof(T))); }
    void deallocate(T* cells, std::size_t n) { UnmapPages(cells, n * sizeof(T)); }

    template <typename U, typename... Args>
    void construct(U* cell, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0) {
            ::new (static_cast<void*>(cell)) U;
        } else {
            ::new (static_cast<void*>(cell)) U(std::forward<Args>(args)...);
        }
    }

    bool operator==(const FreshPagesAllocator&) const = default;
};

// A fixed-capacity table, allocated once, every cell zero (or empty) at first. Index 0 exists but is
// never used; the valid entries are 1 to the table's count variable, and entries above the count
// keep stale values.
template <typename T, std::size_t Capacity>
class Table {
public:
    static constexpr std::size_t capacity = Capacity;

    Table() : cells_(Capacity + 1) {}

    T& operator()(std::size_t i) { return cells_[i]; }
    const T& operator()(std::size_t i) const { return cells_[i]; }
    T* data() { return cells_.data(); }
    const T* data() const { return cells_.data(); }

private:
    std::vector<T, FreshPagesAllocator<T>> cells_;
};

// Thicknesses the model takes, of a layer in nm or of the substrate in mm: a negative one would let
// an absorbing layer or substrate amplify the light.
inline bool IsThickness(double thickness) { return thickness >= 0 && std::isfinite(thickness); }

// The simulation run's working tables hold this many points; every builder of the grid keeps within it.
inline constexpr Integer kMaxGridPoints = 3000;

struct Workspace {
    // Simulation grid and results
    Table<double, 5000> Wavelength;
    Integer CountMax = 0;
    double waveMin = 0;
    double waveMax = 0;
    double waveStep = 0;
    Table<double, 5000> SimuT;
    Table<double, 5000> SimuR;
    bool CalcFinish = false;
    double IncidentAngle = 0;  // degrees from the normal, 0 ≤ angle < 90
    Polarisation IncidentPolarisation = Polarisation::Mean;

    // Reference spectrum
    Table<double, 5000> WavelengthData;
    Table<double, 5000> Transmittance;
    Table<double, 5000> Reflectance;
    Integer CountMaxData = 0;
    bool MeasuredInPercent = false;  // decided from the values when the spectrum is read; the user may change it
    MeasuredUnitBasis MeasuredUnitWhy = MeasuredUnitBasis::NoDesign;  // why MeasuredInPercent is what it is
    double MeasuredLargest = 0;  // the largest finite measured T or R, which the decision names

    // Layer stack and the current layer file
    Integer LayerNumber = 0;
    Table<std::string, 999> LayerNameOfMaterials;
    Table<double, 999> LayerThickness;
    std::string FileName;
    std::string LayerFileName;

    // Substrate
    std::string SubstrateFileName;
    double SubstrateThickness = 0;
    bool UramenKyomen = false;
    Table<double, 5000> SubstrateWavelength;
    Table<double, 5000> SubstrateN;
    Table<double, 5000> SubstrateK;
    Integer SubstrateNumberOfData = 0;

    // The material read last
    Table<double, 1000> MaterialWavelength;
    Table<double, 1000> MaterialN;
    Table<double, 1000> MaterialK;
    Integer MaterialNumberOfData = 0;
    std::string MaterialComment;

    // Materials catalogue
    Table<std::string, 999> MaterialsName;
    Integer MaterialsNumberOfFile = 0;

    // Result slots of the complex routines and of the n, k lookups
    double RReal = 0;
    double RImg = 0;

    // Display settings
    double graphXmin = 0;
    double graphXmax = 0;
    double graphYmin = 0;
    double graphYmax = 0;
    bool VisiT = false;
    bool VisiR = false;
    bool VisiSimuT = false;
    bool VisiSimuR = false;
    double DBgraphXmin = 0;
    double DBgraphXmax = 0;
    double DBgraphYmin = 0;
    double DBgraphYmax = 0;
    bool DBVisiN = false;
    bool DBVisiK = false;
    Integer FontBaseSize = 0;

    // Document flags and editor settings
    bool ChangeData = false;
    bool SequentialSim = true;
    Integer dstep = 1;

    // Line terminator the material reader puts after each comment line; set at start-up.
    std::string CRcord;

    // Where the optical-constant files live: the Materials folder beside the application.
    std::filesystem::path MaterialsFolder;
    // The user's own Materials folder, read after MaterialsFolder; a file in both is taken from
    // here. Empty when the program reads only MaterialsFolder.
    std::filesystem::path UserMaterialsFolder;
};

}  // namespace lamivex
