// The check module of the restaurant service: the loader, the phase-1 roster, schedule signatures
// and the three checks. Every check loads its own records; nothing here is cached or shared but
// the read-only document and roster.
#include "services/restaurant.hpp"

#include <charconv>
#include <unordered_set>

#include "runner/stop.hpp"
#include "services/registry_document.hpp"

namespace admin_cli::services::restaurant::tests {

namespace {

// "HH" with at least two digits; wider numbers are written in full.
void append_number(std::string& out, std::uint32_t value) {
    char digits[10];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    if (end - digits < 2) out += '0';
    out.append(digits, end);
}

void append_time(std::string& out, const models::restaurant::Time& time) {
    append_number(out, time.hours);
    out += ':';
    append_number(out, time.minutes);
}

std::unordered_set<std::string_view> roster_names() {
    std::unordered_set<std::string_view> names;
    for (const Expected& row : kRoster) names.insert(row.name);
    return names;
}

}  // namespace

// The phase-1 roster: the document's compact block, row for row (one row a line, as
// tools/generate_registry.py --roster prints them).
// clang-format off
const std::array<Expected, kRosterSize> kRoster = {{
    {"Mai Thai Imbiss", "Alaunstraße 21, 01099 Dresden", "info+MaiThaiImbiss@tischgast.de", std::nullopt, "12:00-20:00|12:00-20:00|12:00-20:00|12:00-20:00|12:00-21:00|12:00-21:00|closed"},
    {"Bosporus Grill & Döner", "Talstraße 35, 20359 Hamburg", "info+BosporusGrillDoener@tischgast.de", std::nullopt, "13:00-01:00|13:00-01:00|13:00-01:00|13:00-01:00|13:00-03:00|13:00-03:00|13:00-01:00"},
    {"Pizzeria Da Toni", "Bahnhofstraße 8, 97070 Würzburg", "info+PizzeriaDaToni@tischgast.de", "+49 151 2384761", "10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|closed"},
    {"Cafe am Rathaus", "Rathausplatz 3, 90403 Nürnberg", "info+CafeamRathaus@tischgast.de", std::nullopt, "10:00-21:00|closed|10:00-21:00|10:00-21:00|10:00-21:00|11:00-22:00|11:00-22:00"},
    {"Sushi Yoko", "Goetheplatz 17, 60313 Frankfurt am Main", "info+SushiYoko@tischgast.de", "+49 176 48213957", "13:00-21:00|13:00-21:00|13:00-21:00|13:00-21:00|13:00-21:00|closed|13:00-21:00"},
    {"Taverna Mykonos", "Mehringdamm 64, 10961 Berlin", "info+TavernaMykonos@tischgast.de", std::nullopt, "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|closed"},
    {"Pizza & Pasta Bella Vista", "Friedensplatz 12, 53111 Bonn", "info+PizzaPastaBellaVista@tischgast.de", std::nullopt, "10:00-22:00|10:00-22:00|10:00-22:00|10:00-22:00|10:00-23:00|10:00-23:00|10:00-22:00"},
    {"Asia Imbiss Lotus", "Bahnhofspassage, Bahnhofplatz, 76137 Karlsruhe", "info+AsiaImbissLotus@tischgast.de", "+49 1520 6618342", "11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00"},
    {"Anadolu Kebab Haus", "Keupstraße 152, 51063 Köln", "info+AnadoluKebabHaus@tischgast.de", "+49 163 7720415", "10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|12:00-21:00"},
    {"Pizzeria Roma", "Simeonstraße 9, 54290 Trier", "info+PizzeriaRoma@tischgast.de", "+49 172 5093186", "11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|16:00-21:30"},
    {"ALIBABA Döner und Pizza", "Marktstraße 14, 31785 Hameln", "info+ALIBABADoenerundPizza@tischgast.de", "+49 157 31948620", "09:00-21:00|10:00-21:00|09:00-21:00|09:00-21:00|09:30-21:00|11:00-21:30|unknown"},
    {"Werkhof Kantine & Grill", "Käfertaler Straße 45, 68167 Mannheim", "info+WerkhofKantineGrill@tischgast.de", "+49 160 9127354", "11:00-15:00|11:00-15:00|11:00-15:00|11:00-15:00|11:00-15:00|17:00-21:00|17:00-21:00"},
    {"Çiğdem's Grillhaus", "Bülowstraße 88, 10783 Berlin", "info+CigdemsGrillhaus@tischgast.de", "+49 1512 4470938", "11:00-21:00|11:00-21:00|closed|11:00-21:00|11:00-21:00|11:00-21:00|13:00-21:00"},
    {"Schnitzelhaus am Dom", "Domplatz 6, 39104 Magdeburg", "info+SchnitzelhausamDom@tischgast.de", std::nullopt, "10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00"},
    {"Pizza-Taxi Blitz", "82467 Garmisch-Partenkirchen", "info+PizzaTaxiBlitz@tischgast.de", "+49 178 2265091", "10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00"},
    {"Wok/Sushi Mandarin", "Schloßstraße 99, 12163 Berlin", "info+WokSushiMandarin@tischgast.de", std::nullopt, "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00"},
    {"Trattoria L`Angolo", "Kohlenmarkt 6, 93047 Regensburg", "info+TrattoriaLAngolo@tischgast.de", std::nullopt, "closed|closed|12:00-21:00|12:00-21:00|12:00-21:00|12:00-21:00|13:00-22:00"},
    {"Falafel & Shawarma Beirut", "Sonnenallee 101, 12045 Berlin", "info+FalafelShawarmaBeirut@tischgast.de", "+49 152 83640271", "11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|12:00-19:30"},
    {"Backhaus Schönfeld", "Schönfelder Straße 3, 09130 Chemnitz", "info+BackhausSchoenfeld@tischgast.de", "+49 171 6402813", "08:00-20:00|08:00-20:00|08:00-20:00|08:00-20:00|08:00-20:00|08:00-18:00|closed"},
    {"Peking Garten", "Marienplatz 18, 33098 Paderborn", "info+PekingGarten@tischgast.de", "+49 1577 3059126", "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00"},
    {"Mangal Köz Grill", "Wittener Straße 210, 44803 Bochum", "info+MangalKoezGrill@tischgast.de", "+49 174 9381520", "10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|closed"},
    {"Burgerei am Hafen", "Norderhofenden 20, 24937 Flensburg", "info+BurgereiamHafen@tischgast.de", "+49 159 04718263", "10:30-20:30|10:30-20:30|10:30-20:30|10:30-20:30|10:30-20:30|11:30-20:30|closed"},
    {"Pizzeria Vesuvio", "Am Hauptbahnhof 4, 45127 Essen", "info+PizzeriaVesuvio@tischgast.de", std::nullopt, "10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|11:30-20:00"},
    {"Imbiss am Bahnhof", "Bahnhofplatz 1, 94032 Passau", "info+ImbissamBahnhof@tischgast.de", "+49 170 5528749", "10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|closed"},
}};
// clang-format on

std::vector<JsonRestaurant> registry() {
    auto restaurants = models::restaurant::read_restaurants(registry_document());
    if (!restaurants) {
        const auto& error = restaurants.error();
        runner::stop("the registry document could not be decoded: ReadError(" +
                     runner::debug_value(std::string_view(error.message)) + ", line: " + std::to_string(error.line) +
                     ", column: " + std::to_string(error.column) + ")");
    }
    return std::move(restaurants).value();
}

SignatureOrFault day_signature_or_fault(const DaySchedule* day) {
    if (day == nullptr) return {"unknown", {}};
    if (day->closed) {
        if (!day->rules.empty()) return {{}, kClosedDayWithRules};
        return {"closed", {}};
    }
    if (day->rules.empty()) return {{}, kOpenDayWithoutRules};
    std::string signature;
    signature.reserve(day->rules.size() * 12);
    for (const auto& rule : day->rules) {
        if (!signature.empty()) signature += ',';
        append_time(signature, rule.opening_time);
        signature += '-';
        append_time(signature, rule.closing_time);
    }
    return {std::move(signature), {}};
}

SignatureOrFault schedule_signature_or_fault(const DayMap& schedule) {
    std::string signature;
    signature.reserve(84);
    for (std::string_view key : kWeek) {
        if (key != kWeek.front()) signature += '|';
        SignatureOrFault day = day_signature_or_fault(schedule.find(key));
        if (!day.ok()) return day;
        signature += day.signature;
    }
    return {std::move(signature), {}};
}

std::string day_signature(const DaySchedule* day) {
    SignatureOrFault result = day_signature_or_fault(day);
    runner::assert_that(result.ok(), result.fault);
    return std::move(result.signature);
}

std::string schedule_signature(const DayMap& schedule) {
    SignatureOrFault result = schedule_signature_or_fault(schedule);
    runner::assert_that(result.ok(), result.fault);
    return std::move(result.signature);
}

void registry_has_no_duplicate_restaurant_names(std::vector<JsonRestaurant> restaurants) {
    std::unordered_set<std::string> names;
    names.reserve(restaurants.size());
    for (auto& restaurant : restaurants) {
        const bool inserted = names.insert(restaurant.name).second;
        if (!inserted) runner::stop("duplicate restaurant name: " + restaurant.name);
        restaurant = JsonRestaurant{};
    }
}

void only_alibaba_has_an_unknown_day_in_the_phase_1_schedule(std::vector<JsonRestaurant> restaurants) {
    const auto expected_names = roster_names();
    for (const auto& restaurant : restaurants) {
        if (!expected_names.contains(restaurant.name)) continue;
        const bool designated = restaurant.name == kDesignatedRestaurant;
        const std::size_t expected_days = designated ? 6 : 7;
        runner::assert_eq(restaurant.schedule.size(), expected_days, restaurant.name + " day count");
        if (designated) {
            runner::assert_that(!restaurant.schedule.contains("Sunday"),
                                "assertion failed: !restaurant.schedule.contains_key(\"Sunday\")");
        }
    }
}

void registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data(std::vector<JsonRestaurant> restaurants) {
    const auto expected_names = roster_names();
    std::vector<const JsonRestaurant*> actual;
    for (const auto& restaurant : restaurants) {
        if (expected_names.contains(restaurant.name)) actual.push_back(&restaurant);
    }
    runner::assert_eq(actual.size(), kRoster.size());

    for (const Expected& expected : kRoster) {
        const std::string name(expected.name);
        std::vector<const JsonRestaurant*> matches;
        for (const JsonRestaurant* candidate : actual) {
            if (candidate->name == expected.name) matches.push_back(candidate);
        }
        runner::assert_eq(matches.size(), std::size_t{1}, name + " must occur exactly once");
        const JsonRestaurant& restaurant = *matches.front();

        runner::assert_eq(restaurant.address, expected.address, name + " address");
        runner::assert_that(!restaurant.address.empty(), name + " address");
        runner::assert_eq(restaurant.email, expected.email, name + " alias");
        runner::assert_eq(restaurant.phone, expected.phone, name + " phone");
        runner::assert_eq(restaurant.google_place_id, std::optional<std::string_view>{}, name + " place id");
        runner::assert_eq(schedule_signature(restaurant.schedule), expected.schedule, name + " schedule");
    }
}

// The suite's entry points: each check loads its own records. The build reads each one's position
// from its definition below, written `void <name>() {` at the start of a line.

void registry_has_no_duplicate_restaurant_names() { registry_has_no_duplicate_restaurant_names(registry()); }

void only_alibaba_has_an_unknown_day_in_the_phase_1_schedule() {
    only_alibaba_has_an_unknown_day_in_the_phase_1_schedule(registry());
}

void registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data() {
    registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data(registry());
}

}  // namespace admin_cli::services::restaurant::tests
