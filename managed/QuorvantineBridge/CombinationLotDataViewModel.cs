// One lot to buy in one combination, as the front end shows it.
using System;

namespace QuorvantineBridge
{
    // Copied out of the native lot when it is made; it refers to no native
    // data afterwards.
    public class CombinationLotDataViewModel
    {
        private readonly UInt32 combinationId;
        private readonly UInt32 storeId;
        private readonly String storeName;
        private readonly String storeUrl;
        private readonly String storeCountry;
        private readonly UInt32 quantity;
        private readonly String price;
        private readonly String condition;
        private readonly String partNumber;
        private readonly String color;
        private readonly String part;

        // Reads the lot's store, quantity, price and item in the order of the
        // properties below. Every native error passes: a store missing from
        // the store registry fails at its country with "Unknown country!", a
        // registered country id that the country table lacks with "Unknown
        // country ID", and the price as Utilities::CurrencyToString does.
        // REQUIRES: `nativeCombinationLotData` is a lot of a live result.
        internal CombinationLotDataViewModel(UInt32 combinationId, IntPtr nativeCombinationLotData)
        {
            IntPtr lot = nativeCombinationLotData;
            this.combinationId = combinationId;
            storeId = NativeMethods.qv_lot_store_id(lot);
            storeName = Utf8Text(lot, NativeMethods.LotStoreName);
            storeUrl = AnsiText(lot, NativeMethods.LotStoreUrl);
            storeCountry = Utf8Text(lot, NativeMethods.LotStoreCountry);
            quantity = NativeMethods.qv_lot_quantity(lot);
            price = Utf8Text(lot, NativeMethods.LotPrice);
            condition = AnsiText(lot, NativeMethods.LotCondition);
            partNumber = AnsiText(lot, NativeMethods.LotPartNumber);
            color = AnsiText(lot, NativeMethods.LotColor);
            part = AnsiText(lot, NativeMethods.LotPart);
        }

        // The 1-based id of the combination (CostFinder.CombinationResults).
        public UInt32 CombinationId
        {
            get { return combinationId; }
        }

        public UInt32 StoreId
        {
            get { return storeId; }
        }

        // The store's registered name, or "[Error retrieving store name]".
        public String StoreName
        {
            get { return storeName; }
        }

        // The address of the store's page.
        public String StoreUrl
        {
            get { return storeUrl; }
        }

        // The name of the store's country.
        public String StoreCountry
        {
            get { return storeCountry; }
        }

        // The units to buy from this store.
        public UInt32 Quantity
        {
            get { return quantity; }
        }

        // The unit price in the preferred currency.
        public String Price
        {
            get { return price; }
        }

        // "New" or "Used".
        public String Condition
        {
            get { return condition; }
        }

        // The item number.
        public String PartNumber
        {
            get { return partNumber; }
        }

        // The colour's name: "N/A" for colour 0, "[Error retrieving color
        // name]" for a colour that is not known.
        public String Color
        {
            get { return color; }
        }

        // The item's name.
        public String Part
        {
            get { return part; }
        }

        private static string Utf8Text(IntPtr lot, int field)
        {
            IntPtr text;
            UIntPtr size;
            NativeMethods.Check(NativeMethods.qv_lot_text(lot, field, out text, out size));
            return TextConversion.UTF8ToString(text, size);
        }

        private static string AnsiText(IntPtr lot, int field)
        {
            IntPtr text;
            UIntPtr size;
            NativeMethods.Check(NativeMethods.qv_lot_text(lot, field, out text, out size));
            return TextConversion.AnsiToString(text, size);
        }
    }
}
